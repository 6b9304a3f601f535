// The Add a Game dialog and its tool.
#include "gui/add_game_dlg.h"
#include "gui/list_change_report.h"

#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/cshelp.h>
#include <wx/dirdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "config/install_path.h"
#include "config/session.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "gui/tahoma_font.h"
#include "logic/new_game_logic.h"

wxBEGIN_EVENT_TABLE(AddGameDlg, wxDialog)
  EVT_CLOSE(AddGameDlg::OnClose)
  EVT_BUTTON(ID_ADDGAME_CANCEL, AddGameDlg::OnClose)
  EVT_BUTTON(ID_ADDGAME_ADD, AddGameDlg::OnAddButton)
  EVT_CHOICE(ID_ADDGAME_CHOICE, AddGameDlg::OnGameChosen)
  EVT_BUTTON(ID_ADDGAME_BROWSE, AddGameDlg::OnBrowse)
wxEND_EVENT_TABLE()

AddGameDlg::AddGameDlg(Session& session, wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : m_session(session) {
  Create(parent, id, title, position, size, style);
}

bool AddGameDlg::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                        const wxSize& size, long style) {
  if (!wxDialog::Create(parent, id, title, position, size, style, "dialog")) return false;
  BuildControls();
  return true;
}

AddGameDlg::~AddGameDlg() = default;

void AddGameDlg::BuildControls() {
  SetTitle("Add a Game");
  SetIcon(wxNullIcon);
  SetSize(8, 8, 420, 155);
  Centre(wxBOTH);

  // Created in tab order.
  m_pathText = new wxTextCtrl(this, ID_ADDGAME_PATH, "", wxPoint(96, 48), wxSize(233, 19), 0,
                              wxDefaultValidator, "AddGamePath");
  m_pathText->SetFont(TahomaFont());
  m_cancelButton = new wxButton(this, ID_ADDGAME_CANCEL, "Cancel", wxPoint(88, 88), wxSize(75, 25), 0,
                                wxDefaultValidator, "AddGameCancelButton");
  m_cancelButton->SetFont(TahomaFont());
  m_pathLabel = new wxStaticText(this, ID_ADDGAME_PATHLABEL, "Game Path:", wxPoint(16, 48), wxDefaultSize, 0,
                                 "AddGamePathLabel");
  m_pathLabel->SetFont(TahomaFont());
  m_browseButton = new wxButton(this, ID_ADDGAME_BROWSE, "&Browse", wxPoint(330, 45), wxDefaultSize, 0,
                                wxDefaultValidator, "button");
  m_gameLabel = new wxStaticText(this, ID_ADDGAME_GAMELABEL, "Game:", wxPoint(32, 16), wxDefaultSize, 0,
                                 "AddGameLabel");
  // Help texts are kept only where a help provider is installed.
  if (!wxHelpProvider::Get()) wxHelpProvider::Set(new wxSimpleHelpProvider());
  m_gameLabel->SetHelpText("Game");
  m_gameLabel->SetFont(TahomaFont());

  m_gameChoice = new wxChoice(this, ID_ADDGAME_CHOICE, wxPoint(96, 16), wxSize(200, 21), wxArrayString(), 0,
                              wxDefaultValidator, "AddGameChoice");
  m_gameChoice->SetFocus();
  const GlobalConfig& config = m_session.Config();
  for (const auto& game : config.supportedGames)
    if (game->SupportsPlatform(config.platformLetter))
      m_gameChoice->Append(wxString::FromUTF8(game->displayName), static_cast<void*>(game.get()));
  m_gameChoice->SetToolTip("Select the game you want to add");
  m_gameChoice->SetHelpText("Select the game you want to add");
  m_gameChoice->SetFont(TahomaFont());
  m_gameChoice->SetSelection(wxNOT_FOUND);

  m_addButton = new wxButton(this, ID_ADDGAME_ADD, "Add Game", wxPoint(240, 88), wxSize(75, 25), 0,
                             wxDefaultValidator, "AddGameChoice");
  m_addButton->SetFont(TahomaFont());
}

void AddGameDlg::EndAndDestroy() {
  if (IsModal()) EndModal(wxID_CANCEL);
  Destroy();
}

void AddGameDlg::OnClose(wxCloseEvent&) { EndAndDestroy(); }

void AddGameDlg::OnClose(wxCommandEvent&) { EndAndDestroy(); }

void AddGameDlg::OnGameChosen(wxCommandEvent&) {
  const int selection = m_gameChoice->GetSelection();
  if (selection == wxNOT_FOUND) return;
  const auto* game = static_cast<const SupportedGame*>(m_gameChoice->GetClientData(selection));
  if (game) m_pathText->SetValue(wxString::FromUTF8(ResolveInstallPath(m_session.Config(), game)));
}

void AddGameDlg::OnBrowse(wxCommandEvent&) {
  wxDirDialog chooser(this, "Game Install Path", "", wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (chooser.ShowModal() == wxID_OK) m_pathText->SetValue(chooser.GetPath());
}

void AddGameDlg::OnAddButton(wxCommandEvent&) {
  // The first failing check says why and leaves the dialog and its input as
  // they are.
  GlobalConfig& config = m_session.Config();
  const int selection = m_gameChoice->GetSelection();
  if (selection == wxNOT_FOUND) {
    ShowMessage("Please select a game from the list.");
    return;
  }
  const auto* game = static_cast<const SupportedGame*>(m_gameChoice->GetClientData(selection));
  const NewGameCheck check = CheckNewGame(config, game, m_pathText->GetValue().utf8_string());
  if (check.refusal != NewGameRefusal::kNone) {
    const RefusalMessage message = NewGameRefusalMessage(check, NewGameAsker::kWindow);
    // An empty path and a missing game are said without the dialog as parent;
    // the latter, which only a fault of the window itself can cause, without an icon.
    const bool ownWindow =
        check.refusal != NewGameRefusal::kNoPath && check.refusal != NewGameRefusal::kUnknownGame;
    ShowMessage(wxString::FromUTF8(message.text), wxString::FromUTF8(message.caption),
                check.refusal == NewGameRefusal::kUnknownGame ? wxOK : wxOK | wxICON_ERROR,
                ownWindow ? this : nullptr);
    return;
  }
  const std::string& path = check.path;
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>(game->abbreviation, path));
  config.securityInfoFetched = false;
  EndAndDestroy();
}

void RVSetupFrm::OnAddGame(wxCommandEvent&) {
  if (Busy()) return;
  // The add, its save and the update that follows are one operation.
  const Operation operation(*this);
  auto* created = new AddGameDlg(m_session);
  if (!created->Create(this, 1, "Add a Game", wxDefaultPosition, wxDefaultSize, kAddGameDlgStyle)) {
    delete created;
    return;
  }
  // Every way out destroys the dialog; the reference follows it, so one that
  // was never really shown (or not closed) is destroyed here.
  wxWeakRef<AddGameDlg> dialog(created);
  GlobalConfig& config = m_session.Config();
  const size_t before = config.configuredGames.size();
  dialog->ShowModal();
  if (dialog && !wxTheApp->IsScheduledForDestruction(dialog)) dialog->Destroy();

  RefreshGameList();
  if (config.configuredGames.size() > before) {
    // Saved as one change to what the file holds now (another copy may
    // have changed it meanwhile).
    const ConfiguredGame& added = *config.configuredGames.back();
    SaveGameListChangeOrSay({GameListChange::Kind::Add, added.GetAbbreviation(), added.GetPath()}, this,
                            *this);
    RefreshGameList();
  }
  // Whatever happened in the dialog, an update follows, unless the window
  // is closing.
  if (!CloseRequested()) UpdateWithProgress();
}
