#include "logic/startup_logic.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "base/digest.h"
#include "base/process.h"
#include "base/run_log.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/timing.h"
#include "config/leftovers.h"
#include "config/session.h"
#include "engine/file_install.h"
#include "logic/run_lock_logic.h"

const char* const kBadCommandLineCaption = "Bad Command-line";
const char* const kBadCommandLineText =
    "ERROR: Invalid command-line.  Please try \"--help\" for a full listing of command-line "
    "options.\n";
const char* const kFirstRunNotice =
    "Since this is the first time you've run the Ravelor Setup, we need to make sure you're "
    "running the latest version.";
const char* const kMainFrameFailedNotice = "ERROR:  Could not initialize the main GUI frame";
const char* const kNoUpdaterLine = "ERROR:  Cannot instantiate RVGameUpdater.\n";
const char* const kHandOverFailedCaption = "Update Error";

namespace {

std::string NewCopyName(const std::string& ext) { return "rvinstnew." + ext; }

void RemoveQuietly(const std::string& name) {
  wxLogNull quiet;
  wxRemoveFile(wxString::FromUTF8(name));
}

std::string ValueOf(const wxCmdLineParser& parser, const char* name) {
  wxString value;
  parser.Found(name, &value);
  return value.utf8_string();
}

std::string NotRestartedText(const std::string& programFile, const std::string& reason) {
  return "ERROR:  The updated RVSetup at " + programFile + " could not be started (" + reason + ").";
}

// Puts a copy of the file at self in place of programFile, never leaving it
// half written, and checks that it now holds the same bytes. False with the
// reason when it does not.
bool InstallCopy(const std::string& self, const std::string& programFile, std::string& reason) {
  errno = 0;
  if (!CopyFileInto(self, programFile)) {
    reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
    return false;
  }
  const std::string digest = FileDigest(self, 0);
  if (digest.empty() || FileDigest(programFile, 0) != digest) {
    reason = "the installed file differs from the new build";
    return false;
  }
  return true;
}

// A failed hand-over starts nothing: the program file is as it was (or the
// new build that cannot start), and a next run starts from there.
void EndHandOver(const std::string& self, const std::string& text, StartupHost& host) {
  RemoveQuietly(self);  // not on Windows, where the running copy is held open
  host.ShowTitledMessage(text, kHandOverFailedCaption, MessageKind::Error);
  host.End(kStatusUpdateFailed);
}

// The hand-over described at RunInitStep. The old process lets go of the run
// lock at once on Linux (it became this process, and the lock is not
// inherited) and on Windows when it ends, right after starting this one;
// while its program file still runs, Windows refuses to replace it. A lock
// held beyond the wait belongs to another copy's update, which a rename of
// the program file does not disturb: the copy is tried all the same, and a
// refusal is reported.
void HandOver(const std::string& self, const std::string& programFile, StartupHost& host) {
  {
    RunLock lock;
    lock.Acquire(kRunLockFileName, GetTiming().handOverWait);
    std::string reason;
    bool installed = InstallCopy(self, programFile, reason);
#ifdef _WIN32
    // The old program's file may stay held for a moment after its process let
    // go of the lock: a few more tries within the same bound.
    for (int attempt = 0; !installed && attempt < 8; ++attempt) {
      Wait(GetTiming().handOverWait / 8);
      installed = InstallCopy(self, programFile, reason);
    }
#endif
    if (!installed) {
      EndHandOver(self, HandOverFailedText(programFile, reason), host);
      return;
    }
  }
  if (host.Restart(programFile)) {
    host.End(0);
    return;
  }
  EndHandOver(self, NotRestartedText(programFile, std::strerror(errno)), host);
}

}  // namespace

bool StartupHost::Restart(const std::string& path) { return RestartProgram(path, GetSession().Arguments()); }

void StartupHost::End(int status) { EndProcess(status); }

void StartupHost::EndAfterError(int status) { End(status); }

std::string RenameNoticeText(const std::string& executableExtension) {
  return "ERROR:  Please rename the RVSetup executable to \"rvsetup." + executableExtension +
         "\" and run rvsetup from that location.";
}

std::string UnopenedDisplayLine(const char* display, const char* waylandDisplay, const std::string& reason) {
  const char* named = display && *display                 ? display
                      : waylandDisplay && *waylandDisplay ? waylandDisplay
                                                          : nullptr;
  if (!named) return std::string();
  // The library's messages joined on the one line: control characters (line
  // ends among them) and runs of spaces become one space.
  std::string why;
  for (const char c : reason) {
    const bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    if (!blank) {
      why += c;
    } else if (!why.empty() && why.back() != ' ') {
      why += ' ';
    }
  }
  while (!why.empty() && why.back() == ' ') why.pop_back();
  return std::string("rvsetup: the display \"") + named + "\" cannot be opened" +
         (why.empty() ? std::string() : " (" + why + ")") + "; going on without windows.\n";
}

std::string HandOverFailedText(const std::string& programFile, const std::string& reason) {
  return "ERROR:  The downloaded RVSetup could not be put in place of " + programFile + " (" + reason +
         ").  The program was left as it was.";
}

SystemRules BuildSystemRules() {
#ifdef _WIN32
  return SystemRules::Windows;
#else
  return SystemRules::Posix;
#endif
}

const char* OptionSwitchChars(SystemRules rules) { return rules == SystemRules::Windows ? "-/" : "-"; }

void DescribeOptions(wxCmdLineParser& parser) {
  parser.AddSwitch("h", "help", "Display this help message", wxCMD_LINE_OPTION_HELP);
  parser.AddSwitch("v", "verbose", "Display normal messages to the console");
  parser.AddSwitch("vv", "vverbose", "Display detailed messages to the console");
  parser.AddSwitch("vvv", "vvverbose", "Display detailed and debug level messages to the console");
  parser.AddSwitch("q", "quiet", "Display a minimum of information to the screen");
  parser.AddSwitch("", "i-accept-the-rv-eula", "I Accept the Ravelor EULA");
  parser.AddSwitch("e", "eula", "Display the Ravelor EULA");
  parser.AddOption("ag", "add-game", "Specify the game to add by abbreviation");
  parser.AddOption("ap", "add-game-path",
                   "Specify the game path to use when adding (enclose in quotation marks)");
  parser.AddOption("r", "remove", "Remove a game from the list by index number", wxCMD_LINE_VAL_NUMBER);
  parser.AddOption("", "hold",
                   "Hold modules of a game by index number (N, or N:client, N:agent, N:server): updates "
                   "leave them as they are");
  parser.AddOption("", "release",
                   "Release modules held with --hold (N or N:KIND), so that updates change them");
  parser.AddOption("", "rollback",
                   "Put back the modules that the last update (or rollback) of a game replaced, by index "
                   "number",
                   wxCMD_LINE_VAL_NUMBER);
  parser.AddSwitch("l", "list", "List the games that are currently configured");
  parser.AddSwitch("la", "list-abbreviations",
                   "List the game abbreviations for the currently supported games");
  parser.AddSwitch("u", "update", "Check for and apply updates");
  parser.AddSwitch("", "check",
                   "Tell what an update would change, without changing anything (ends with 5 when "
                   "something waits)");
  parser.AddSwitch("", "json",
                   "With -l, -la, --check, --rollback and -u: print the result as one JSON document");
  parser.AddOption("", "random-delay",
                   "With -u and --check: first wait a random time of up to this many seconds (at most "
                   "86400), so that machines started at the same minute do not all ask at once",
                   wxCMD_LINE_VAL_NUMBER);
  parser.AddSwitch("", "same-delay",
                   "With --random-delay: wait the same time on every run of this machine (derived from "
                   "its machine id)");
#ifndef _WIN32
  // A Windows program always has its windows: only Linux runs without one.
  parser.AddUsageText(
      "\nWithout a display the commands print their results and end with: 0 done (or nothing to "
      "update, or only held modules wait), 1 agreement not accepted, 2 bad command line, 3 add, remove, "
      "hold, "
      "release or rollback refused, 4 update (or check, or rollback) failed, 5 --check found updates "
      "waiting, "
      "6 another run holds the run lock, 7 update done "
      "but a game was skipped, 8 update done but a running program still uses old modules, 255 no command "
      "(the window cannot be shown).  "
      "The README lists them under \"Exit statuses\".");
#endif
}

ParseResult ParseCommandLine(const std::vector<std::string>& arguments, CommandLineOptions& options,
                             SystemRules rules) {
  options = CommandLineOptions();
  if (arguments.size() < 2) return ParseResult::NoArguments;
  // Wide strings from UTF-8, so that values such as paths arrive intact
  // whatever the locale.
  std::vector<std::wstring> wide;
  for (const auto& argument : arguments) wide.push_back(wxString::FromUTF8(argument).ToStdWstring());
  std::vector<wxChar*> argv;
  for (auto& argument : wide) argv.push_back(argument.data());
  argv.push_back(nullptr);
  wxCmdLineParser parser(static_cast<int>(wide.size()), argv.data());
  // Set in every build, so that either system's rules can be checked anywhere.
  parser.SetSwitchChars(OptionSwitchChars(rules));
  DescribeOptions(parser);
  switch (parser.Parse(false)) {
    case -1:
      parser.Usage();
      return ParseResult::Help;
    case 0:
      break;
    default:
      return ParseResult::SyntaxError;
  }
  options.quiet = parser.Found("q");
  options.acceptAgreement = parser.Found("i-accept-the-rv-eula");
  options.showAgreement = parser.Found("e");
  options.list = parser.Found("l");
  options.listAbbreviations = parser.Found("la");
  options.update = parser.Found("u");
  options.check = parser.Found("check");
  options.json = parser.Found("json");
  options.addGame = parser.Found("ag");
  options.addGameValue = ValueOf(parser, "ag");
  options.addGamePath = parser.Found("ap");
  options.addGamePathValue = ValueOf(parser, "ap");
  options.remove = parser.Found("r", &options.removeValue);
  options.hold = parser.Found("hold");
  options.holdValue = ValueOf(parser, "hold");
  options.release = parser.Found("release");
  options.releaseValue = ValueOf(parser, "release");
  options.rollback = parser.Found("rollback", &options.rollbackValue);
  parser.Found("random-delay", &options.randomDelay);
  options.sameDelay = parser.Found("same-delay");
  if (options.randomDelay < 0 || options.randomDelay > kMostRandomDelay) return ParseResult::SyntaxError;
  return ParseResult::Parsed;
}

ConsoleCommand ChooseCommand(const CommandLineOptions& options) {
  if (options.showAgreement) return ConsoleCommand::ShowAgreement;
  if (options.list) return ConsoleCommand::List;
  if (options.listAbbreviations) return ConsoleCommand::ListAbbreviations;
  if (options.addGame) return ConsoleCommand::AddGame;
  if (options.remove) return ConsoleCommand::Remove;
  if (options.hold) return ConsoleCommand::Hold;
  if (options.release) return ConsoleCommand::Release;
  if (options.rollback) return ConsoleCommand::Rollback;
  if (options.update) return ConsoleCommand::Update;
  if (options.check) return ConsoleCommand::Check;
  return ConsoleCommand::None;
}

Timing::ms StartDelay(const CommandLineOptions& options, const std::string& machineIdentity) {
  const Timing::ms most = GetTiming().second * options.randomDelay;
  if (!options.sameDelay || machineIdentity.empty()) return ShareOf(most, RandomNumber());
  // FNV-1a of the identity, the same on every run, then mixed so that
  // identities that differ in one character land far apart.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : "rvsetup start delay " + machineIdentity) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ull;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebull;
  return ShareOf(most, hash ^ (hash >> 31));
}

ProgramPath SplitProgramPath(const std::string& firstArgument, SystemRules rules) {
  wxString directory, name, extension;
  wxFileName::SplitPath(wxString::FromUTF8(firstArgument), &directory, &name, &extension,
                        rules == SystemRules::Windows ? wxPATH_WIN : wxPATH_UNIX);
  return {directory.utf8_string(), name.utf8_string(), extension.utf8_string()};
}

bool IsHandOverCopy(const std::string& firstArgument, const std::string& executableExtension,
                    SystemRules rules) {
  const ProgramPath path = SplitProgramPath(firstArgument, rules);
  return path.name == "rvinstnew" && path.extension == executableExtension;
}

std::vector<std::string> WithOwnProgramPath(std::vector<std::string> arguments) {
  if (arguments.empty()) arguments.emplace_back();
  arguments[0] = OwnExecutablePath();
  return arguments;
}

std::string NoOwnDirectoryText(const std::string& directory) {
  return "ERROR:  The Ravelor Setup could not work in its own directory (\"" + directory +
         "\").  Please start it from a directory that it can enter.";
}

bool HasProgramName(const std::string& baseName) { return baseName == "rvsetup"; }

bool RunInitStep(const std::vector<std::string>& arguments, StartupHost& host) {
  GlobalConfig& config = host.GetSession().Config();
  const std::string ext = config.GetExecutableExtension();
  const std::string self = arguments.empty() ? std::string() : arguments[0];
  const ProgramPath own = SplitProgramPath(self);

  // The copy to hand over is named relative to the directory we start in;
  // fix its full name before leaving that directory.
  wxFileName selfFile(wxString::FromUTF8(self));
  selfFile.MakeAbsolute();
  bool entered = !self.empty();
  if (entered && !own.directory.empty()) {
    wxLogNull quiet;
    entered = wxSetWorkingDirectory(wxString::FromUTF8(own.directory));
  }
  if (!entered) {
    host.ShowNotice(NoOwnDirectoryText(own.directory), MessageKind::Error);
    host.End(kStatusUpdateFailed);
    return false;
  }
  const std::string fullPath = wxGetCwd().utf8_string() + config.PathSeparator() + "rvsetup." + ext;

  if (IsHandOverCopy(self, ext)) {
    HandOver(selfFile.GetFullPath().utf8_string(), fullPath, host);
    return false;
  }
  if (!HasProgramName(own.name)) {
    host.ShowNotice(RenameNoticeText(ext), MessageKind::Error);
    host.End(0);
    return false;
  }

  std::string ignored;
  config.Load(kGlobalConfigFileName, ignored);
  config.LoadUserGameList(kUserGameListFileName);
  // Scratch files of a run that was killed, and a copy left by a hand-over:
  // nothing else would remove them. While another copy holds the run lock
  // they may be in use (a self-update under way hands over to that copy).
  RunLock lock;
  if (lock.Acquire(kRunLockFileName, Timing::ms(0))) {
    RemoveLeftoverScratchFiles(config, ".");
    if (IsExistingFile(NewCopyName(ext))) RemoveQuietly(NewCopyName(ext));
  }
  return true;
}

void RunCommandLineStep(const std::vector<std::string>& arguments, StartupHost& host) {
  GlobalConfig& config = host.GetSession().Config();
  const std::string newCopy = NewCopyName(config.GetExecutableExtension());
  {
    // Only while no other copy runs an update, whose self-update may be
    // handing over to that copy right now.
    RunLock lock;
    if (lock.Acquire(kRunLockFileName, Timing::ms(0))) {
      if (IsExistingFile(newCopy)) {
        Wait(GetTiming().shortWait);
        RemoveQuietly(newCopy);
      }
      if (IsExistingFile("rvinstnew.zip")) RemoveQuietly("rvinstnew.zip");
    }
  }

  CommandLineOptions options;
  switch (ParseCommandLine(arguments, options)) {
    case ParseResult::Help:
      host.End(0);
      return;
    case ParseResult::SyntaxError:
      host.ShowTitledMessage(kBadCommandLineText, kBadCommandLineCaption, MessageKind::Error);
      host.End(2);
      return;
    case ParseResult::Parsed:
      if (options.quiet) config.quiet = true;
      if (options.acceptAgreement) config.agreementAccepted = true;
      break;
    case ParseResult::NoArguments:
      break;
  }

  const ConsoleCommand command = ChooseCommand(options);
  // A scheduled run spreads out its first request (the first-run fetch or
  // the command's) over the delay it was given.
  if (options.randomDelay > 0 && (command == ConsoleCommand::Update || command == ConsoleCommand::Check)) {
    const Timing::ms delay = StartDelay(options, MachineIdentity());
    LogLine("waiting " + std::to_string(delay.count()) + " ms before the first request (--random-delay " +
            std::to_string(options.randomDelay) + (options.sameDelay ? " --same-delay)" : ")"));
    Wait(delay);
  }
  // Showing the agreement needs neither its acceptance nor the configuration:
  // on a first run it is shown alone, nothing is fetched before the agreement
  // has been accepted, and the next start is again a first run. Asking for
  // the agreement first would end the run without a terminal to answer on.
  if (!IsExistingFile(kGlobalConfigFileName) && command != ConsoleCommand::ShowAgreement) {
    if (!options.acceptAgreement) host.ShowAgreement();
    if (!config.quiet) host.ShowNotice(kFirstRunNotice, MessageKind::Information);
    if (!FetchOnFirstRun(host)) return;
  }

  if (command != ConsoleCommand::ShowAgreement) {
    if (!config.agreementAccepted) {
      host.ShowAgreement();
      // The gate opens only on "I Agree": a dialog closed without an answer
      // counts as declined.
      if (!config.agreementAccepted) {
        host.End(1);
        return;
      }
    }
  }
  if (command != ConsoleCommand::None) {
    host.End(host.RunConsoleCommand(command, options));
    return;
  }
  if (options.quiet) {
    host.End(0);
    return;
  }
  host.ShowMainWindow();
}
