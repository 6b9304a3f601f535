/*
 * Holds the stored arguments and the replaceable process ender in two function-local statics, each
 * built on first use. A restart skips the first stored argument and puts the new path in its
 * place. Windows gets the rest as one quoted line, while elsewhere execv receives them as an array
 * and needs no quoting.
 */
#include "app/process_logic.h"

#include <cstdio>
#include <cstdlib>

#ifdef __WINDOWS__
#include <wx/utils.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

ProcessEnder& Ender() {
  static ProcessEnder ender;
  return ender;
}

}  // namespace

void SetProgramArguments(std::vector<std::string> arguments) { Arguments() = std::move(arguments); }

const std::vector<std::string>& ProgramArguments() { return Arguments(); }

std::string QuoteWindowsArgument(const std::string& argument) {
  // An empty argument is quoted too, since without quotes it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  // Backslashes are literal unless they precede a double quote: before a quote
  // (or the closing quote) each one must be doubled.
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote becomes three: two stand for the backslash itself, the third
      // escapes the quote.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string BuildWindowsCommandLine(const std::string& path,
                                    const std::vector<std::string>& arguments) {
  std::string line = "\"" + path + "\"";
  for (size_t i = 1; i < arguments.size(); ++i) line += " " + QuoteWindowsArgument(arguments[i]);
  return line;
}

void RestartProgram(const std::string& path, const std::vector<std::string>& arguments) {
#ifdef __WINDOWS__
  wxExecute(wxString::FromUTF8(BuildWindowsCommandLine(path, arguments)), wxEXEC_ASYNC);
#else
  chmod(path.c_str(), 0755);
  // Every argument goes to the new copy; a fixed cap would silently drop some.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
  argv.push_back(nullptr);
  // execv discards unwritten stdio buffers along with the old process image, so pending output
  // must go out first.
  std::fflush(nullptr);
  execv(path.c_str(), argv.data());
#endif
}

void EndProcess(int status) {
  if (Ender()) {
    Ender()(status);
    return;
  }
  std::fflush(nullptr);
  std::exit(status);
}

ProcessEnder SetProcessEnder(ProcessEnder ender) {
  ProcessEnder previous = std::move(Ender());
  Ender() = std::move(ender);
  return previous;
}
