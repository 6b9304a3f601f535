// The program without a display: the same start-up steps and console
// commands as with windows, carried out on standard input, output and error.
#pragma once

#include <string>

#include "logic/console_logic.h"
#include "logic/startup_logic.h"

class TextHost : public StartupHost, public ConsoleHost {
 public:
  explicit TextHost(Session& session) : session_(session) {}
  Session& GetSession() override { return session_; }
  // StartupHost
  void ShowNotice(const std::string& text, MessageKind kind) override;
  void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) override;
  void ShowAgreement() override;
  void BeginFetchProgress() override;
  void EndFetchProgress() override;
  int RunConsoleCommand(ConsoleCommand command, const CommandLineOptions& options) override;
  void ShowMainWindow() override;
  // ConsoleHost
  void ShowAgreementToRead() override;
  int RunUpdate() override;
  void ShowCheck(const UpdateCheck& check) override;
  void ShowRollback(const RollbackReport& report) override;

 private:
  Session& session_;
  bool json_ = false;  // results as JSON documents (--json)
};

// Runs the program without windows as the given build (kWindowFlavour,
// kConsoleFlavour); returns the exit status.
int RunWithoutDisplay(int argc, char** argv, const char* flavour);
