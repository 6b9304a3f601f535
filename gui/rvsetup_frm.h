// The main window: the list of configured games with their installed module
// versions, and the toolbar with Add a Game, Remove Game, Update and Quit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/imaglist.h>

class ConfiguredGame;
class Session;
class EULADlg;
class wxFlexGridSizer;
class wxListCtrl;
class wxGenericProgressDialog;
class wxStatusBar;
class wxToolBar;

// Identifiers of the main window's parts and tools.
enum {
  ID_RVSETUP_FRAME = 1,
  ID_TOOLBAR = 1004,
  ID_LISTCTRL = 1009,
  ID_STATUSBAR = 1010,
  ID_TOOL_ADDGAME = 1011,
  ID_TOOL_REMOVEGAME = 1012,
  ID_TOOL_UPDATE = 1013,
  ID_TOOL_QUIT = 1014,
};

// The toolkit's default frame style without clipping of children.
constexpr long kRVSetupFrmStyle =
    wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER;

// The notice in the left field of the status bar.
extern const char* const kStatusNotice;

class RVSetupFrm : public wxFrame {
 public:
  // The window works on the session's configuration, which outlives it.
  explicit RVSetupFrm(Session& session) : m_session(session) {}
  RVSetupFrm(Session& session, wxWindow* parent, wxWindowID id = ID_RVSETUP_FRAME,
             const wxString& title = "RVSetup", const wxPoint& position = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = kRVSetupFrmStyle);
  bool Create(wxWindow* parent, wxWindowID id = ID_RVSETUP_FRAME, const wxString& title = "RVSetup",
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = kRVSetupFrmStyle);
  ~RVSetupFrm() override;

  Session& GetSession() const { return m_session; }

  // Rebuilds every row from the configured games, re-reading the installed
  // versions from disk; games that do not run on this platform are skipped.
  void RefreshGameList();
  // Appends the game's row (nothing for null) and fits the columns.
  void AddGameRow(ConfiguredGame* game);
  // Deletes the topmost selected row and returns its game's index (-1 when
  // no row is selected). The configured-game list is left to the caller.
  int32_t RemoveSelectedRow();

  // An operation of the window (an update, a change of the game list) runs
  // while one of these exists. Its waits keep handling the window's events
  // (base/timing.h): meanwhile the tools that would start another operation
  // are off and ignored, and Quit or closing the window asks the running one
  // to stop (the progress callback answers false, a run-lock wait gives up)
  // and closes the window once the outermost operation has ended.
  class Operation {
   public:
    explicit Operation(RVSetupFrm& frame);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    RVSetupFrm& frame_;
  };
  bool Busy() const { return m_operations > 0; }
  bool CloseRequested() const { return m_closeRequested; }

  // One update run behind its progress dialog, with its result message
  // (update_report.cpp); the Update tool, the end of Add a Game and the
  // console's update command run it.
  void UpdateWithProgress();
  // The engine's progress callback (update_report.cpp): reports into the
  // progress dialog; false once its Cancel button has been pressed or the
  // window is closing. True when there is no such dialog.
  bool ReportProgress(int percent, const std::string& text);

  void OnIdle(wxIdleEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnQuit(wxCommandEvent& event);
  // Tools: Add a Game (add_game_dlg.cpp), Remove Game (remove_game_dlg.cpp)
  // and Update Ravelor (update_report.cpp).
  void OnAddGame(wxCommandEvent& event);
  void OnRemoveGame(wxCommandEvent& event);
  void OnUpdate(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  wxGenericProgressDialog* m_progressDialog = nullptr;
  wxStatusBar* m_statusBar = nullptr;
  wxToolBar* m_toolBar = nullptr;
  wxListCtrl* m_listCtrl = nullptr;
  wxFlexGridSizer* m_sizer = nullptr;
  std::unique_ptr<wxImageList> m_imageList;
  EULADlg* m_eulaDlg = nullptr;
  bool m_firstIdle = true;

 private:
  void BuildControls();
  // Turns the tools that start an operation on or off.
  void EnableOperationTools(bool enable);

  Session& m_session;
  int m_operations = 0;
  bool m_closeRequested = false;

  wxDECLARE_EVENT_TABLE();
};
