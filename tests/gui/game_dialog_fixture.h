// The fixture of the Add a Game and Remove Game tests: each test in a
// directory of its own (where "rvuser.htm" is read and written) with a fresh
// configuration, and the main window, if made, destroyed at its end.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/event.h>
#include <wx/weakref.h>

#include "config/session.h"
#include "gui/rvsetup_frm.h"
#include "gui_test_main.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

class GameDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (frame_) frame_->Destroy();
    ProcessEvents();
  }

  // The letter of the build's own platform, as the configuration lists it.
  std::string Here() { return std::string(1, Config().platformLetter); }
  // A supported game on the given platforms, with an install hint for this
  // platform unless the hint is empty.
  void Support(const char* abbreviation, const char* name, std::vector<std::string> platforms,
               const std::string& hint) {
    GlobalConfig& config = Config();
    auto game = std::make_unique<SupportedGame>(abbreviation, name, 1);
    game->osLetters = std::move(platforms);
    if (!hint.empty()) game->AddHint({config.platformLetter, hint});
    config.supportedGames.push_back(std::move(game));
  }
  RVSetupFrm* MakeFrame() {
    frame_ = new RVSetupFrm(session_, nullptr, 1, "RVSetup");
    frame_->m_firstIdle = false;
    return frame_;
  }
  // A click on the window's button with that id.
  static void Click(wxWindow* window, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    window->GetEventHandler()->ProcessEvent(click);
  }

  GlobalConfig& Config() { return session_.Config(); }

  // A fresh configuration for each test.
  Session session_;
  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.path()};
  wxWeakRef<RVSetupFrm> frame_;
};
