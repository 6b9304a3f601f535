#include "logic/text_host.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "base/process.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "config/game_holds.h"
#include "config/module_reading.h"
#include "config/session.h"
#include "engine/updater.h"
#include "logic/check_logic.h"
#include "logic/eula_text_logic.h"
#include "logic/json_report_logic.h"
#include "logic/run_lock_logic.h"
#include "logic/run_log_logic.h"
#include "logic/text_progress_logic.h"
#include "logic/update_message_logic.h"

namespace {

const char kNoDisplayText[] =
    "There is no display, so the window cannot be shown.  Without a display these commands "
    "work: -e, -l, -la, -ag (with -ap), -r, --hold, --release, --rollback, -u and --check; add "
    "--i-accept-the-rv-eula to accept the "
    "agreement, and -q to end without doing anything.  \"--help\" lists the options.";
const char kNotAcceptedText[] =
    "The Ravelor End User License Agreement has not been accepted.  Read it with -e and accept it "
    "by adding --i-accept-the-rv-eula to the command line.";

// A message as its caption and its text, each on its own line. Texts carry
// what servers and files said: no control character reaches the terminal.
void Print(std::FILE* stream, const std::string& caption, const std::string& text) {
  std::fprintf(stream, "%s\n%s\n", ReplaceControlCharacters(caption, LineBreaks::kKeep).c_str(),
               ReplaceControlCharacters(StripTrailingSpace(text), LineBreaks::kKeep).c_str());
  std::fflush(stream);
}

// A JSON document's strings may carry what servers and files said. The
// writer escapes C0 controls itself but writes DEL and C1 (U+0080 to
// U+009F) as they are; those can stand only inside strings, where a \u
// escape says the same, so the data stays exact and the terminal safe.
std::string WithControlsEscaped(const std::string& document) {
  std::string escaped;
  escaped.reserve(document.size());
  for (size_t i = 0; i < document.size(); ++i) {
    const auto c = static_cast<unsigned char>(document[i]);
    const auto next = i + 1 < document.size() ? static_cast<unsigned char>(document[i + 1]) : 0;
    char code[8];
    if (c == 0x7F) {
      escaped += "\\u007f";
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(code, sizeof code, "\\u%04x", next);
      escaped += code;
      ++i;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

void PrintDocument(const std::string& document) {
  std::fputs(WithControlsEscaped(document).c_str(), stdout);
  std::fflush(stdout);
}

// Asks on the terminal; anything but "y" or "yes" (or no answer) is no.
bool AskYesNo(const std::string& question) {
  std::fprintf(stdout, "%s [y/N] ", question.c_str());
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::fputc('\n', stdout);
    return false;
  }
  answer = UpperCase(StripTrailingSpace(answer));
  return answer == "Y" || answer == "YES";
}

}  // namespace

void TextHost::ShowNotice(const std::string& text, MessageKind kind) {
  Print(kind == MessageKind::Error ? stderr : stdout, "Message", text);
}

void TextHost::ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) {
  Print(kind == MessageKind::Error ? stderr : stdout, caption, text);
}

void TextHost::ShowAgreement() {
  GlobalConfig& config = GetSession().Config();
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "%s\n", kNotAcceptedText);
    End(1);
    return;
  }
  std::fputs(EULAText().c_str(), stdout);
  std::fputc('\n', stdout);
  config.agreementAccepted = AskYesNo("Do you accept the Ravelor End User License Agreement?");
  if (!config.agreementAccepted) End(1);
}

void TextHost::BeginFetchProgress() {
  if (!GetSession().Config().quiet) {
    std::fputs("Checking for updates...Please Wait\n", stdout);
    std::fflush(stdout);
  }
}

void TextHost::EndFetchProgress() {}

int TextHost::RunConsoleCommand(ConsoleCommand command, const CommandLineOptions& options) {
  json_ = options.json;
  if (json_ && command == ConsoleCommand::List) {
    GameHolds holds(GetSession().Config().IsWindows());
    std::string errorText;
    if (!holds.Load(kGameHoldsFileName, errorText)) {
      ShowTitledMessage(errorText, "Currently Configured Games", MessageKind::Error);
      return kStatusRefused;
    }
    PrintDocument(GameListJson(GetSession().Config(), holds));
    return 0;
  }
  if (json_ && command == ConsoleCommand::ListAbbreviations) {
    PrintDocument(SupportedGamesJson(GetSession().Config()));
    return 0;
  }
  return CarryOutConsoleCommand(command, options, *this);
}

void TextHost::ShowMainWindow() {
  std::fprintf(stderr, "%s\n", kNoDisplayText);
  End(255);
}

void TextHost::ShowAgreementToRead() {
  std::fputs(EULAText().c_str(), stdout);
  std::fflush(stdout);
}

void TextHost::ShowRollback(const RollbackReport& report) {
  if (json_) {
    PrintDocument(RollbackJson(report));
    return;
  }
  ConsoleHost::ShowRollback(report);
}

int TextHost::RunUpdate() {
  GlobalConfig& config = GetSession().Config();
  RunLock lock;
  if (!TakeRunLock(config, lock)) {
    ShowTitledMessage(RunLockFailureOf(lock).text, RunLockFailureOf(lock).caption, MessageKind::Error);
    return kStatusLockHeld;
  }
  // The run decides from the installed versions, which the window reads
  // when it fills its list; without a window they are read here.
  ReadInstalledVersionsOf(config, config.configuredGames);
  const std::vector<VersionsBefore> before =
      json_ ? InstalledVersionsNow(config) : std::vector<VersionsBefore>();
  std::string errorText;
  int32_t result = UpdateResult::Ok;
  std::vector<SkippedGame> skipped;
  std::vector<HeldGame> held;
  std::vector<RestartGame> restart;
  {
    auto updater = std::make_unique<RVGameUpdater>(GetSession());
    TextProgress progress(stdout, isatty(STDOUT_FILENO) != 0);
    ProgressCallback report;
    // A document is the only output of a run with --json: no progress.
    if (!config.quiet && !json_)
      report = [&progress](int percent, const std::string& text) { return progress.Report(percent, text); };
    updater->SetProgress(0);
    result = updater->RunUpdate(report, errorText);
    skipped = updater->skippedGames;
    held = updater->heldGames;
    restart = updater->restartGames;
    // Only a run that got there fills the bar, as the window's dialog does.
    if (report && RunWentThrough(result)) report(100, "Finished with update");
    progress.Finish();
  }
  LogUpdateResult(result, errorText);
  const int status = UpdateRunStatus(result);
  if (config.quiet) return status;
  // The result in the words of the window's message; failures (and skipped
  // games) on standard error.
  UpdateResultMessage message = MessageForResult(result, errorText, MakerWebAddress());
  message.text += HeldGamesText(held);
  if (json_) {
    // The run read the holds it went by; a list unreadable since shows none.
    GameHolds holds(config.IsWindows());
    std::string ignored;
    holds.Load(kGameHoldsFileName, ignored);
    PrintDocument(UpdateJson(config, GetSession().Written(), result, message.text, status, before, skipped,
                             holds, held, restart));
    return status;
  }
  // A run that only asks for programs to be restarted went well: its
  // message is information.
  const bool failure = status != 0 && result != UpdateResult::RestartNeeded;
  Print(failure || message.kind == MessageKind::Error ? stderr : stdout, message.caption, message.text);
  return status;
}

void TextHost::ShowCheck(const UpdateCheck& check) {
  if (json_)
    PrintDocument(CheckJson(GetSession().Config(), check, CheckStatus(check)));
  else
    ConsoleHost::ShowCheck(check);
}

int RunWithoutDisplay(int argc, char** argv, const char* flavour) {
  wxInitializer initializer(argc, argv);
  if (!initializer.IsOk()) return 255;
  // The application object here is the library's console one, not a wxApp.
  wxAppConsole* app = wxAppConsole::GetInstance();
  std::vector<std::string> arguments;
  for (int i = 0; i < app->argc; ++i) arguments.push_back(app->argv[i].utf8_string());
  arguments = WithOwnProgramPath(std::move(arguments));

  Session session;
  session.SetArguments(arguments);
  session.SetFlavour(flavour);
  TextHost host(session);
  if (!RunInitStep(arguments, host)) return 0;
  StartRunLog(arguments);
  RunCommandLineStep(arguments, host);
  return 0;
}
