#include "gui/rvsetup_frm.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "base/process.h"
#include "config/game_holds.h"
#include "config/module_reading.h"
#include "config/session.h"
#include "config/update_plan.h"
#include "gui/eula_dlg.h"
#include "gui/game_images.h"
#include "gui/tahoma_font.h"

const char* const kStatusNotice = "Click \"Update Ravelor\" to update games.";

namespace {

constexpr int kNarrowColumn = 80;

}  // namespace

wxBEGIN_EVENT_TABLE(RVSetupFrm, wxFrame)
  EVT_CLOSE(RVSetupFrm::OnClose)
  EVT_IDLE(RVSetupFrm::OnIdle)
  EVT_SIZE(RVSetupFrm::OnSize)
  EVT_TOOL(ID_TOOL_ADDGAME, RVSetupFrm::OnAddGame)
  EVT_TOOL(ID_TOOL_REMOVEGAME, RVSetupFrm::OnRemoveGame)
  EVT_TOOL(ID_TOOL_UPDATE, RVSetupFrm::OnUpdate)
  EVT_TOOL(ID_TOOL_QUIT, RVSetupFrm::OnQuit)
wxEND_EVENT_TABLE()

RVSetupFrm::RVSetupFrm(Session& session, wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : m_session(session) {
  Create(parent, id, title, position, size, style);
}

bool RVSetupFrm::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                        const wxSize& size, long style) {
  if (!wxFrame::Create(parent, id, title, position, size, style, "frame")) return false;
  m_firstIdle = true;
  BuildControls();
  return true;
}

RVSetupFrm::~RVSetupFrm() {
  if (m_listCtrl) m_listCtrl->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
  // The agreement dialog has no parent; it goes with the main window.
  if (m_eulaDlg) m_eulaDlg->Destroy();
}

void RVSetupFrm::BuildControls() {
  m_sizer = new wxFlexGridSizer(0, 2, 0, 0);
  SetSizer(m_sizer);
  SetAutoLayout(true);

  m_listCtrl = new wxListCtrl(this, ID_LISTCTRL, wxPoint(5, 5), wxSize(610, 310), wxLC_REPORT,
                              wxDefaultValidator, "listCtrl");
  m_listCtrl->SetFont(TahomaFont());
  m_sizer->Add(m_listCtrl, 0, wxALL, 5);

  m_toolBar =
      new wxToolBar(this, ID_TOOLBAR, wxPoint(0, 0), wxSize(618, 37), wxTB_TEXT | wxTB_NOICONS, "toolbar");
  m_toolBar->SetToolTip("");
  m_toolBar->SetHelpText("");
  m_toolBar->SetFont(TahomaFont());
  struct Tool {
    int id;
    const char* text;
  };
  const Tool tools[] = {{ID_TOOL_ADDGAME, "Add a Game"},
                        {ID_TOOL_REMOVEGAME, "Remove Game"},
                        {ID_TOOL_UPDATE, "Update Ravelor"},
                        {ID_TOOL_QUIT, "Quit"}};
  for (const Tool& tool : tools) {
    if (tool.id != ID_TOOL_ADDGAME) m_toolBar->AddSeparator();
    m_toolBar->AddTool(tool.id, tool.text, wxNullBitmap, wxNullBitmap, wxITEM_NORMAL, tool.text, tool.text,
                       nullptr);
  }

  m_statusBar = new wxStatusBar(this, ID_STATUSBAR, wxSTB_SIZEGRIP, "statusBar");
  const int widths[2] = {-1, -1};
  m_statusBar->SetFieldsCount(2, widths);
  m_statusBar->SetStatusText(kStatusNotice, 0);
  SetStatusBar(m_statusBar);
  SetStatusBarPane(1);

  m_toolBar->SetToolBitmapSize(wxSize(20, 20));
  m_toolBar->Realize();
  SetToolBar(m_toolBar);

  const int version = m_session.Config().GetOwnVersion();
  SetTitle(wxString::Format("RVSetup v%d.%d%s", version / 10, version % 10, ""));
  SetIcon(wxNullIcon);

  m_sizer->Layout();
  m_sizer->Fit(this);
  m_sizer->SetSizeHints(this);
  Centre(wxBOTH);

  const char* const headers[] = {"Game", "Game Path", "Client Version", "Server Version"};
  for (int i = 0; i < 4; ++i) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    column.SetText(headers[i]);
    m_listCtrl->InsertColumn(i, column);
  }

  m_imageList = std::make_unique<wxImageList>(kGameImageSize, kGameImageSize, true, 1);
  for (int i = 0; i < kGameImageCount; ++i) m_imageList->Add(GameImage(i));
  m_listCtrl->SetImageList(m_imageList.get(), wxIMAGE_LIST_SMALL);

  m_eulaDlg = new EULADlg(m_session);
  if (!m_eulaDlg->Create(nullptr, 1, "EULA", wxDefaultPosition, wxDefaultSize, kEULADlgStyle)) {
    delete m_eulaDlg;
    m_eulaDlg = nullptr;
    EndProcess(5);
  }
}

void RVSetupFrm::OnSize(wxSizeEvent&) {
  // Consumed: the list takes the whole client area, and the path column
  // takes whatever room the other columns leave.
  if (!m_listCtrl || m_listCtrl->GetColumnCount() == 0) return;
  const wxSize client = GetClientSize();
  m_listCtrl->SetSize(0, 0, client.x, client.y);
  int contentSum = 0;
  for (int i = 0; i < m_listCtrl->GetColumnCount(); ++i) {
    m_listCtrl->SetColumnWidth(i, wxLIST_AUTOSIZE);
    const int width = m_listCtrl->GetColumnWidth(i);
    contentSum += width;
    if (width < kNarrowColumn) m_listCtrl->SetColumnWidth(i, wxLIST_AUTOSIZE_USEHEADER);
  }
  const int pathWidth = m_listCtrl->GetColumnWidth(1) + client.x - contentSum - 5;
  m_listCtrl->SetColumnWidth(1, pathWidth < 0 ? 0 : pathWidth);
}

void RVSetupFrm::AddGameRow(ConfiguredGame* game) {
  if (!game) return;
  const GlobalConfig& config = m_session.Config();
  const std::string name = config.GetDisplayName(game->abbreviation);
  // The image goes in with the row: the list measures a row for its column
  // widths when it is inserted, and an image set afterwards is not counted.
  const long row = m_listCtrl->InsertItem(m_listCtrl->GetItemCount(),
                                          name.empty() ? wxString("No Game Name") : wxString::FromUTF8(name),
                                          config.GetIconIndex(game->abbreviation));
  m_listCtrl->SetItem(row, 1, wxString::FromUTF8(game->path), -1);
  // Held modules are marked beside their versions. A list of them that
  // cannot be read marks none; an update or a check says why.
  GameHolds holds(config.IsWindows());
  std::string unreadable;
  holds.Load(kGameHoldsFileName, unreadable);
  const GamePlan plan = PlanOf(config, *game, holds);
  auto withHeld = [](const std::string& versions, const std::string& held) {
    return wxString::FromUTF8(held.empty() ? versions : versions + "  held: " + held);
  };
  m_listCtrl->SetItem(
      row, 2, withHeld(game->ClientVersionText(), HeldKindsText(plan, {&kClientModule, &kAgentModule})), -1);
  m_listCtrl->SetItem(row, 3, withHeld(game->ServerVersionText(), HeldKindsText(plan, {&kServerModule})), -1);
  m_listCtrl->SetItemData(row, game->index);
  wxSizeEvent sizeEvent(GetSize(), GetId());
  OnSize(sizeEvent);
}

void RVSetupFrm::RefreshGameList() {
  m_listCtrl->DeleteAllItems();
  GlobalConfig& config = m_session.Config();
  ReadInstalledVersionsOf(config, config.configuredGames, &m_session.Written());
  for (const auto& game : config.configuredGames) {
    // A game without a supported-game record is still shown ("No Game Name").
    const SupportedGame* supported = config.FindGame(game->abbreviation);
    if (supported && !supported->osLetters.empty() && !supported->SupportsPlatform(config.platformLetter))
      continue;
    AddGameRow(game.get());
  }
}

int32_t RVSetupFrm::RemoveSelectedRow() {
  const long row = m_listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return -1;
  const auto index = static_cast<int32_t>(m_listCtrl->GetItemData(row));
  m_listCtrl->DeleteItem(row);
  return index;
}

RVSetupFrm::Operation::Operation(RVSetupFrm& frame) : frame_(frame) {
  if (frame_.m_operations++ == 0) frame_.EnableOperationTools(false);
}

RVSetupFrm::Operation::~Operation() {
  if (--frame_.m_operations > 0) return;
  frame_.EnableOperationTools(true);
  // The handler that held the operation returns right after this: the window
  // goes (deleted later by the library) once nothing of it is in use.
  if (frame_.m_closeRequested) frame_.Destroy();
}

void RVSetupFrm::EnableOperationTools(bool enable) {
  if (!m_toolBar) return;
  for (const int tool : {ID_TOOL_ADDGAME, ID_TOOL_REMOVEGAME, ID_TOOL_UPDATE})
    m_toolBar->EnableTool(tool, enable);
}

void RVSetupFrm::OnQuit(wxCommandEvent&) {
  // No question while an operation runs: the user has started one, and a
  // modal question would hold the operation's wait until answered.
  if (Busy()) {
    m_closeRequested = true;
    return;
  }
  if (!m_session.Config().globalConfigFetched) {
    wxMessageDialog question(nullptr,
                             "You have not clicked on the 'Update Ravelor' button to update your "
                             "installation.  Are you sure you want to quit?",
                             "Are you sure?", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES) return;
  }
  Destroy();
}

void RVSetupFrm::OnClose(wxCloseEvent& event) {
  if (Busy()) {
    // The running operation is on the stack below this handler: the window
    // closes when it has stopped.
    m_closeRequested = true;
    if (event.CanVeto()) event.Veto();
    return;
  }
  Destroy();
}
