// Start-up decisions that need no window: the init step up to the creation of
// the main window, the option table, and the command-line step of the first
// idle event. What the steps show or start goes through a StartupHost, so the
// same steps can be driven by the windows or by anything else.
#pragma once

#include <string>
#include <vector>

#include "base/timing.h"

class Session;
class wxCmdLineParser;

enum class MessageKind { Information, Error };

// Exit statuses of a run without a display, besides 0 (success, nothing to
// update), 1 (agreement not accepted), 2 (bad command line) and 255 (no
// command: the window cannot be shown). A failed hand-over of a self-update
// ends with kStatusUpdateFailed with or without a display.
constexpr int kStatusRefused = 3;         // an add, a remove, a hold or a release was refused or not saved
constexpr int kStatusUpdateFailed = 4;    // the update run (or the first-run fetch) failed
constexpr int kStatusUpdatesWaiting = 5;  // --check: an update would change something
constexpr int kStatusLockHeld = 6;        // another run holds the run lock
constexpr int kStatusGamesSkipped = 7;    // the update run went through, but skipped or deferred a game
constexpr int kStatusRestartNeeded = 8;   // installed, but a running program still uses old modules

// The console commands in the order in which they are looked for.
enum class ConsoleCommand {
  None,
  ShowAgreement,
  List,
  ListAbbreviations,
  AddGame,
  Remove,
  Hold,
  Release,
  Rollback,
  Update,
  Check
};

struct CommandLineOptions {
  bool quiet = false;
  bool acceptAgreement = false;
  bool showAgreement = false;
  bool list = false;
  bool listAbbreviations = false;
  bool update = false;
  bool check = false;
  bool json = false;  // results as one JSON document on standard output
  bool addGame = false;
  std::string addGameValue;
  bool addGamePath = false;
  std::string addGamePathValue;
  bool remove = false;
  long removeValue = 0;
  // --hold and --release: "N" or "N:KIND", N as -l numbers the entries.
  bool hold = false;
  std::string holdValue;
  bool release = false;
  std::string releaseValue;
  // --random-delay: the most seconds to wait before the first request of an
  // update or a check (0: none); --same-delay: the same wait on every run of
  // this machine.
  long randomDelay = 0;
  bool sameDelay = false;
  bool rollback = false;  // --rollback N: the previous modules of entry N back
  long rollbackValue = 0;
};

// The longest --random-delay accepted: a day.
constexpr long kMostRandomDelay = 86400;

enum class ParseResult { NoArguments, Parsed, Help, SyntaxError };

// The conventions of a system that start-up follows: which characters start
// a short option ("-" everywhere, on Windows "/" as well; long options always
// start with "--") and how the program's path splits (on Windows at "\\"
// and "/", after a drive letter).
enum class SystemRules { Posix, Windows };
// The rules of the system the program is built for.
SystemRules BuildSystemRules();
const char* OptionSwitchChars(SystemRules rules);

// Describes the program's options to a parser.
void DescribeOptions(wxCmdLineParser& parser);
// Parses the arguments (the first is the program's path). Help writes the
// usage text, and a syntax error the parser's diagnostic, to the library's
// message channel (standard error on Linux, a message box on Windows).
ParseResult ParseCommandLine(const std::vector<std::string>& arguments, CommandLineOptions& options,
                             SystemRules rules = BuildSystemRules());
// The first command present, in table order ("ap" alone is no command).
ConsoleCommand ChooseCommand(const CommandLineOptions& options);
// The wait before the first request that --random-delay asks for, at most
// its seconds (in the timing's seconds): drawn at random, or with
// --same-delay derived from `machineIdentity` so that one machine waits the
// same on every run and machines differ (random when the identity is empty).
Timing::ms StartDelay(const CommandLineOptions& options, const std::string& machineIdentity);

// What the steps need from their surroundings.
class StartupHost {
 public:
  virtual ~StartupHost() = default;
  // The run this host serves.
  virtual Session& GetSession() = 0;
  // A plain notice: caption "Message", an OK button, no parent. Its kind
  // says whether it reports an error (the console's standard error).
  virtual void ShowNotice(const std::string& text, MessageKind kind) = 0;
  // A titled message parented to the main window.
  virtual void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) = 0;
  // The agreement dialog in its agreement mode; "I Disagree" ends the process.
  virtual void ShowAgreement() = 0;
  // The progress dialog shown while the first run fetches the configuration.
  virtual void BeginFetchProgress() = 0;
  virtual void EndFetchProgress() = 0;
  // Progress of the fetch, reported into that dialog; false once the user
  // has asked to cancel it.
  virtual bool FetchProgress(int percent, const std::string& text);
  // Runs one console command; returns the status the process ends with.
  virtual int RunConsoleCommand(ConsoleCommand command, const CommandLineOptions& options) = 0;
  virtual void ShowMainWindow() = 0;
  // Starts the program at path with the process's own arguments; false
  // (errno telling why) when it could not be started.
  virtual bool Restart(const std::string& path);
  // Ends the process; callers return right after.
  virtual void End(int status);
  // Ends the process after an error that has been shown; `status` tells a
  // script what failed. The window program, whose user has read the
  // message, ends such a start with 0.
  virtual void EndAfterError(int status);
};

// Texts of start-up.
std::string RenameNoticeText(const std::string& executableExtension);
// The line that tells why the window program goes on without windows when
// a display is named (DISPLAY, else WAYLAND_DISPLAY; null or empty: not
// named) but could not be opened, with the reason the window library gave
// (its messages, one per line; empty: none); "" when none is named, as on a
// server, where going on without windows needs no word.
std::string UnopenedDisplayLine(const char* display, const char* waylandDisplay,
                                const std::string& reason = std::string());
extern const char* const kHandOverFailedCaption;
// The new build could not take the place of the program file (or start it).
std::string HandOverFailedText(const std::string& programFile, const std::string& reason);
extern const char* const kBadCommandLineCaption;
extern const char* const kBadCommandLineText;
extern const char* const kFirstRunNotice;
extern const char* const kMainFrameFailedNotice;
extern const char* const kNoUpdaterLine;

// The first argument split by the native path rules.
struct ProgramPath {
  std::string directory;
  std::string name;       // without directory and extension
  std::string extension;  // without the dot
};
ProgramPath SplitProgramPath(const std::string& firstArgument, SystemRules rules = BuildSystemRules());
// Whether a process started as firstArgument is a new copy handed over by a
// self-update: its base name is exactly "rvinstnew." + extension
// (case-sensitive), whatever its directories are called.
bool IsHandOverCopy(const std::string& firstArgument, const std::string& executableExtension,
                    SystemRules rules = BuildSystemRules());
// The arguments with the first one replaced by the program's own file as the
// system knows it (see OwnExecutablePath): the name a process was started
// by may be a link's, or a bare name found through the search path, and
// says nothing about where the program lives. The first is "" when the
// system cannot tell; RunInitStep then refuses to go on.
std::vector<std::string> WithOwnProgramPath(std::vector<std::string> arguments);
// The program could not find or enter its own directory.
std::string NoOwnDirectoryText(const std::string& directory);
// The executable-name rule: the base name must be exactly "rvsetup".
bool HasProgramName(const std::string& baseName);

// The init step up to the creation of the main window: working directory,
// hand-over, leftover copy, name rule, loading both data files. Returns false
// when the process has ended (hand-over, misnamed executable, or a program
// directory that cannot be found or entered, which ends with
// kStatusUpdateFailed: nothing may be read or written elsewhere).
//
// The hand-over (the program started as the new copy a self-update left
// beside it): it waits, at most the hand-over wait, until the old process has
// let go of the run lock, puts a copy of itself in place of the program file
// through a scratch file and one rename, checks that the installed file holds
// its bytes, and only then starts the program file with the same arguments.
// When any of that fails it says why, leaves the program file as it was,
// removes itself where it can and ends with kStatusUpdateFailed, starting
// nothing.
bool RunInitStep(const std::vector<std::string>& arguments, StartupHost& host);

// The command-line step of the main window's first idle event: leftovers,
// parsing, first-run fetch, agreement gate and the choice of mode.
void RunCommandLineStep(const std::vector<std::string>& arguments, StartupHost& host);

// The first-run fetch of "rvgame.htm" (part of the command-line step).
// Returns false when the process has ended.
bool FetchOnFirstRun(StartupHost& host);
