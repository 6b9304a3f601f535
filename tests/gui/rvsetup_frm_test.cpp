/*
 * Builds the real main window over a configuration made by each test and checks its parts, its
 * game list, its column widths and the ways to leave it. Games are put into the session's
 * configuration first; RefreshGameList then turns them into rows, which the tests read back
 * through the list control. The window is never shown, and its first-idle step is turned off so
 * that handling events starts nothing else. A separate test compares the game pictures with a
 * table of sizes and colour counts.
 */
#include "gui_test_main.h"

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "config/session.h"
#include "gui/eula_dlg.h"
#include "gui/game_images.h"
#include "gui/rvsetup_frm.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

namespace {

// The main window as start-up builds it (the command-line step of its first
// idle event turned off), over a configuration set up by each test.
class MainWindowTest : public ::testing::Test {
 protected:
  // Destroy only schedules the window, so the events are processed to let it be deleted while
  // session_, which it was built over, still exists. A window already quitting is not destroyed a
  // second time. Clearing frame_ makes a repeated call harmless, which the quit test needs because
  // it calls this itself.
  void TearDown() override {
    if (frame_ && !Quitting()) frame_->Destroy();
    ProcessEvents();
    frame_ = nullptr;
  }

  // Quitting leaves the window scheduled for deletion rather than deleted, so this can be asked
  // until events are processed.
  bool Quitting() const { return wxTheApp->IsScheduledForDestruction(frame_); }
  RVSetupFrm* MakeFrame() {
    frame_ = new RVSetupFrm(session_, nullptr, 1, "RVSetup");
    // Must be cleared before any event is processed, or the first idle event would run the
    // command-line step.
    frame_->m_firstIdle = false;
    return frame_;
  }
  // An empty platform list means that the game is offered on every platform, as the "anyos" game
  // below shows.
  void Support(const char* abbreviation, const char* name, int icon, std::vector<std::string> platforms) {
    auto game = std::make_unique<SupportedGame>(abbreviation, name, icon);
    game->osLetters = std::move(platforms);
    Config().supportedGames.push_back(std::move(game));
  }
  void Configure(const char* abbreviation, const std::string& path) {
    Config().AddConfiguredGame(std::make_unique<ConfiguredGame>(abbreviation, path));
  }
  GlobalConfig& Config() { return session_.Config(); }
  wxString Cell(long row, int column) const { return frame_->m_listCtrl->GetItemText(row, column); }
  // GetItem fills in only the fields named by the mask, so without wxLIST_MASK_IMAGE the image
  // index would not be fetched.
  int Image(long row) const {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    frame_->m_listCtrl->GetItem(item);
    return item.GetImage();
  }
  void Quit() {
    wxCommandEvent click(wxEVT_TOOL, ID_TOOL_QUIT);
    frame_->GetEventHandler()->ProcessEvent(click);
  }

  Session session_;
  RVSetupFrm* frame_ = nullptr;
};

// The quit question: checks its text and buttons, then answers.
class QuitQuestion : public wxExpectModalBase<wxMessageDialog, QuitQuestion> {
 public:
  // The answer is what the caller sees as the result of the question: wxID_YES or wxID_NO, as if
  // that button had been pressed.
  explicit QuitQuestion(int answer) : answer_(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* dlg) const override {
    EXPECT_EQ(dlg->GetTitle(), "Are you sure?");
    EXPECT_EQ(dlg->GetMessage(),
              "You have not clicked on the 'Update Ravelor' button to update your installation.  "
              "Are you sure you want to quit?");
    const long style = dlg->GetMessageDialogStyle();
    EXPECT_TRUE(style & wxYES_NO);
    // No is the default button, so pressing Enter without reading does not quit.
    EXPECT_TRUE(style & wxNO_DEFAULT);
    EXPECT_TRUE(style & wxICON_QUESTION);
    EXPECT_EQ(dlg->GetParent(), nullptr);
    return answer_;
  }

 private:
  int answer_;
};

// The title names the build's own version: 3.7 for Windows, 3.2 for Linux.
#ifdef _WIN32
const char kTitle[] = "RVSetup v3.7";
#else
const char kTitle[] = "RVSetup v3.2";
#endif

// Long enough to make the path column wider than 80 px, which the column test requires.
const char kLongPath[] = "/home/player/games/a rather long install directory/Battlefield 2/";

}  // namespace

TEST_F(MainWindowTest, IsBuiltWithItsPartsAndNames) {
  RVSetupFrm* frame = MakeFrame();
  EXPECT_EQ(frame->GetName(), "frame");
  EXPECT_EQ(frame->GetId(), 1);
  EXPECT_EQ(frame->GetTitle(), kTitle);
  // Masked with the expected style, so bits that wxWidgets or the platform adds do not matter.
  EXPECT_EQ(frame->GetWindowStyleFlag() & kRVSetupFrmStyle, kRVSetupFrmStyle);
  EXPECT_FALSE(frame->GetWindowStyleFlag() & wxCLIP_CHILDREN);
  EXPECT_FALSE(frame->IsShown());
  EXPECT_EQ(frame->m_progressDialog, nullptr);

  ASSERT_EQ(frame->m_listCtrl, frame->FindWindow("listCtrl"));
  EXPECT_EQ(frame->m_listCtrl->GetId(), 1009);
  EXPECT_TRUE(frame->m_listCtrl->InReportView());
  // A sorting list would reorder the rows; they have to stay in the order of the configured games.
  EXPECT_FALSE(frame->m_listCtrl->GetWindowStyleFlag() & (wxLC_SORT_ASCENDING | wxLC_SORT_DESCENDING));
  const char* const headers[] = {"Game", "Game Path", "Client Version", "Server Version"};
  ASSERT_EQ(frame->m_listCtrl->GetColumnCount(), 4);
  for (int i = 0; i < 4; ++i) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    frame->m_listCtrl->GetColumn(i, column);
    EXPECT_EQ(column.GetText(), headers[i]);
  }

  ASSERT_EQ(frame->m_toolBar, frame->GetToolBar());
  EXPECT_EQ(frame->m_toolBar->GetName(), "toolbar");
  EXPECT_EQ(frame->m_toolBar->GetId(), 1004);
  // An id of -1 stands for a separator. For the other tools, one text serves as label, short help
  // and long help.
  const std::vector<std::pair<int, const char*>> tools = {
      {1011, "Add a Game"},     {-1, ""}, {1012, "Remove Game"}, {-1, ""},
      {1013, "Update Ravelor"}, {-1, ""}, {1014, "Quit"}};
  ASSERT_EQ(frame->m_toolBar->GetToolsCount(), tools.size());
  for (size_t i = 0; i < tools.size(); ++i) {
    const wxToolBarToolBase* tool = frame->m_toolBar->GetToolByPos(static_cast<int>(i));
    SCOPED_TRACE(i);
    if (tools[i].first < 0) {
      EXPECT_TRUE(tool->IsSeparator());
      continue;
    }
    EXPECT_EQ(tool->GetId(), tools[i].first);
    EXPECT_EQ(tool->GetLabel(), tools[i].second);
    EXPECT_EQ(tool->GetShortHelp(), tools[i].second);
    EXPECT_EQ(tool->GetLongHelp(), tools[i].second);
  }

  ASSERT_EQ(frame->m_statusBar, frame->GetStatusBar());
  EXPECT_EQ(frame->m_statusBar->GetName(), "statusBar");
  EXPECT_EQ(frame->m_statusBar->GetId(), 1010);
  EXPECT_EQ(frame->m_statusBar->GetFieldsCount(), 2);
  EXPECT_EQ(frame->m_statusBar->GetStatusText(0), kStatusNotice);
  EXPECT_EQ(frame->GetStatusBarPane(), 1);

  EXPECT_EQ(frame->GetSizer(), reinterpret_cast<wxSizer*>(frame->m_sizer));
  // The window cannot be made smaller than it starts; a test that wants a narrow one has to lift
  // this limit first.
  EXPECT_EQ(frame->GetMinSize(), frame->GetSize());

  wxImageList* images = frame->m_listCtrl->GetImageList(wxIMAGE_LIST_SMALL);
  // The frame's smart pointer owns the image list and the control merely uses it. Were the control
  // to own it as well, it would be deleted twice.
  ASSERT_EQ(images, frame->m_imageList.get());
  EXPECT_EQ(images->GetImageCount(), 25);
  int width = 0, height = 0;
  images->GetSize(0, width, height);
  EXPECT_EQ(wxSize(width, height), wxSize(32, 32));

  ASSERT_NE(frame->m_eulaDlg, nullptr);
  EXPECT_EQ(frame->m_eulaDlg->GetParent(), nullptr);
  EXPECT_FALSE(frame->m_eulaDlg->m_viewOnly);
}

TEST_F(MainWindowTest, ListShowsTheConfiguredGamesOfThisPlatform) {
  const std::string here(1, Config().platformLetter);
  // Any letter other than this platform's will do: "W" in general, "K" when this platform is
  // itself "W".
  const std::string elsewhere = here == "W" ? "K" : "W";
  Support("bf2", "Battlefield 2", 1, {elsewhere, here});
  Support("elsewhere", "Another System Only", 5, {elsewhere});
  Support("anyos", "Call of Duty 4", 22, {});
  Configure("bf2", "/games/bf2/");
  Configure("elsewhere", "/games/w/");
  Configure("anyos", "/games/any/");
  Configure("gone", "/games/gone/");  // no supported-game record
  Configure("bf2", "/games/bf2 second/");

  RVSetupFrm* frame = MakeFrame();
  frame->RefreshGameList();
  struct Row {
    const char* name;
    const char* path;
    // The entry's position among the configured games, kept as item data. It differs from the row
    // number as soon as an entry is left out.
    wxUIntPtr index;
    int image;
  };
  // Entry 1 belongs to another platform and gets no row, so rows 0 to 3 carry the indexes 0, 2, 3
  // and 4. An entry without a supported-game record is still listed, with a substitute name and
  // image 0.
  const Row rows[] = {
      {"Battlefield 2", "/games/bf2/", 0, 1},
      {"Call of Duty 4", "/games/any/", 2, 22},
      {"No Game Name", "/games/gone/", 3, 0},
      {"Battlefield 2", "/games/bf2 second/", 4, 1},
  };
  ASSERT_EQ(frame->m_listCtrl->GetItemCount(), 4);
  for (long r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Cell(r, 0), rows[r].name);
    EXPECT_EQ(Cell(r, 1), rows[r].path);
    EXPECT_EQ(Cell(r, 2), "Not Installed");
    EXPECT_EQ(Cell(r, 3), "Not Installed");
    EXPECT_EQ(frame->m_listCtrl->GetItemData(r), rows[r].index);
    EXPECT_EQ(Image(r), rows[r].image);
    // The name column fits every name beside its 32-pixel icon.
    EXPECT_GE(frame->m_listCtrl->GetColumnWidth(0), 32 + frame->m_listCtrl->GetTextExtent(rows[r].name).x);
  }

  // A refresh rebuilds rather than appends; a null game adds nothing.
  Config().RemoveConfiguredGame(0);
  frame->RefreshGameList();
  frame->AddGameRow(nullptr);
  // Four entries remain configured and one of them is for another platform, which leaves three
  // rows; "/games/any/" moves up to the first.
  ASSERT_EQ(frame->m_listCtrl->GetItemCount(), 3);
  EXPECT_EQ(Cell(0, 1), "/games/any/");
}

// Held modules are marked beside their versions: the client's and agent's
// in the client column, the server's in the server column. Holds belong to
// an entry, so the second entry of the same game shows none.
TEST_F(MainWindowTest, ListMarksHeldModules) {
  TempDir dir;
  // Declared after the TempDir and so destroyed before it: the process leaves the directory before
  // the directory is removed, which Windows would otherwise refuse.
  const ScopedCurrentDir inDir(dir.path());
  WriteFile(
      dir.file("rvhold.htm"),
      "<p> hold client bf2 /games/bf2/\n<p> hold agent bf2 /games/bf2/\n<p> hold server bf2 /games/bf2/\n"
      "<p> hold agent bf2 /games/other/\n");
  Support("bf2", "Battlefield 2", 1, {});
  Configure("bf2", "/games/bf2/");
  // The same game in another place: a hold is matched by path too, so this entry stays unmarked.
  // The hold for "/games/other/" fits neither entry.
  Configure("bf2", "/games/bf2 second/");
  RVSetupFrm* frame = MakeFrame();
  frame->RefreshGameList();
  ASSERT_EQ(frame->m_listCtrl->GetItemCount(), 2);
  EXPECT_EQ(Cell(0, 2), "Not Installed  held: client, agent");
  EXPECT_EQ(Cell(0, 3), "Not Installed  held: server");
  EXPECT_EQ(Cell(1, 2), "Not Installed");
  EXPECT_EQ(Cell(1, 3), "Not Installed");

  // Released, the marks go with the next refresh.
  WriteFile(dir.file("rvhold.htm"), "<p> hold agent bf2 /games/bf2/\n");
  // The hold file is read again on each refresh, so a change made outside the window shows up
  // here.
  frame->RefreshGameList();
  EXPECT_EQ(Cell(0, 2), "Not Installed  held: agent");
  EXPECT_EQ(Cell(0, 3), "Not Installed");
}

TEST_F(MainWindowTest, ColumnsFitTheWindow) {
  Support("x", "X", 1, {});
  Configure("x", kLongPath);
  RVSetupFrm* frame = MakeFrame();
  frame->RefreshGameList();
  wxListCtrl* list = frame->m_listCtrl;
  // The minimum size equals the starting size and would keep the window from shrinking to 120 px.
  frame->SetMinSize(wxDefaultSize);

  // The widths each column's contents and header need, measured directly.
  int contents[4], header[4], contentSum = 0;
  // Each column is sized to its contents and then to its header, and both widths are noted. This
  // overwrites the real layout, which the OnSize call below restores.
  for (int i = 0; i < 4; ++i) {
    list->SetColumnWidth(i, wxLIST_AUTOSIZE);
    contents[i] = list->GetColumnWidth(i);
    list->SetColumnWidth(i, wxLIST_AUTOSIZE_USEHEADER);
    header[i] = list->GetColumnWidth(i);
    contentSum += contents[i];
  }
  // Column 0 holds only the icon and "X", column 1 a long path.
  ASSERT_LT(contents[0], 80);
  // The 80 px are the limit below which a column takes its header's width. Were the path column
  // below it too, the formula for column 1 would not apply.
  ASSERT_GE(contents[1], 80);

  for (const int clientWidth : {1000, 120}) {
    SCOPED_TRACE(clientWidth);
    frame->SetClientSize(clientWidth, 300);
    wxSizeEvent size(frame->GetSize());
    // Called directly, so the layout is done at once and does not depend on when the system
    // delivers a size event.
    frame->OnSize(size);
    // Read back rather than assumed, since the system may not grant exactly the width asked for.
    const int w = frame->GetClientSize().x;
    EXPECT_EQ(list->GetRect(), wxRect(wxPoint(0, 0), frame->GetClientSize()));
    for (int i : {0, 2, 3}) {
      SCOPED_TRACE(i);
      // Narrow contents widen to the header; the sum still counts the contents.
      EXPECT_EQ(list->GetColumnWidth(i), contents[i] < 80 ? header[i] : contents[i]);
    }
    // Column 1 takes what the others leave, less 5 px. With contents of 40, 300, 90 and 90 px the
    // sum is 520: a client width of 1000 gives 300 + 1000 - 520 - 5 = 775, while 120 gives -105
    // and so 0.
    EXPECT_EQ(list->GetColumnWidth(1), std::max(0, contents[1] + w - contentSum - 5));
  }
  EXPECT_EQ(list->GetColumnWidth(1), 0);  // the narrow window leaves no room
}

TEST_F(MainWindowTest, EmptyListStillFitsTheWindow) {
  RVSetupFrm* frame = MakeFrame();
  frame->RefreshGameList();
  frame->SetClientSize(700, 400);
  wxSizeEvent size(frame->GetSize());
  frame->OnSize(size);
  EXPECT_EQ(frame->m_listCtrl->GetItemCount(), 0);
  EXPECT_EQ(frame->m_listCtrl->GetColumnCount(), 4);
  EXPECT_EQ(frame->m_listCtrl->GetSize(), frame->GetClientSize());
}

TEST_F(MainWindowTest, RemoveSelectedRowTakesTheTopmostSelectedRow) {
  Support("bf2", "Battlefield 2", 1, {});
  for (const char* path : {"/a/", "/b/", "/c/", "/d/"}) Configure("bf2", path);
  RVSetupFrm* frame = MakeFrame();
  frame->RefreshGameList();
  wxListCtrl* list = frame->m_listCtrl;
  list->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Selected after row 3, so that the topmost row is not also the first one selected.
  list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

  EXPECT_EQ(frame->RemoveSelectedRow(), 1);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(Cell(1, 1), "/c/");
  // "/d/" has moved up to row 2 by now, yet 3 is returned: the number is the entry's index among
  // the configured games, not its row. The caller can use it there directly, as long as it has not
  // removed entries itself.
  EXPECT_EQ(frame->RemoveSelectedRow(), 3);
  EXPECT_EQ(list->GetItemCount(), 2);
  // With no row selected, nothing is removed and -1 is returned.
  EXPECT_EQ(frame->RemoveSelectedRow(), -1);
  // The configured games are the caller's business.
  EXPECT_EQ(Config().configuredGames.size(), 4u);
}

TEST_F(MainWindowTest, QuitAsksUntilTheConfigurationWasFetched) {
  struct Case {
    const char* name;
    bool fetched;
    int answer;
    bool quits;
  };
  // The answer 0 in the last case is never used, because no question may appear after a fetch.
  const Case cases[] = {
      {"answered No", false, wxID_NO, false},
      {"answered Yes", false, wxID_YES, true},
      {"after a fetch", true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config().globalConfigFetched = c.fetched;
    MakeFrame();
    if (c.fetched) {
      EXPECT_NO_DIALOG(Quit());
    } else {
      wxTEST_DIALOG(Quit(), QuitQuestion(c.answer));
    }
    EXPECT_EQ(Quitting(), c.quits);
    // Called by hand so that each case starts with a new window. It has to follow the check above,
    // since it clears frame_; the call the test framework makes at the end then finds nothing left
    // to do.
    TearDown();
  }
}

TEST_F(MainWindowTest, CloseBoxNeverAsks) {
  RVSetupFrm* frame = MakeFrame();
  // Unlike the Quit tool, closing the window asks nothing, although the configuration was not
  // marked as fetched here.
  EXPECT_NO_DIALOG(frame->Close());
  EXPECT_TRUE(Quitting());
}

TEST(GameImages, SizesColourCountsAndRepeats) {
  // Size and colour count ("None" included) of every image as drawn.
  const std::tuple<int, int> drawn[kGameImageCount] = {
      {32, 359}, {32, 152}, {32, 922}, {32, 136}, {32, 795}, {32, 251}, {32, 671}, {48, 1919}, {32, 303},
      {32, 633}, {32, 954}, {32, 702}, {32, 860}, {32, 407}, {32, 473}, {32, 708}, {32, 700},  {32, 107},
      {32, 359}, {32, 779}, {32, 206}, {32, 388}, {32, 303}, {32, 393}, {32, 856}};
  std::vector<std::string> pictures;
  for (int i = 0; i < kGameImageCount; ++i) {
    SCOPED_TRACE(i);
    const wxImage image = GameImageAsDrawn(i).ConvertToImage();
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), std::get<0>(drawn[i]));
    EXPECT_EQ(image.GetHeight(), std::get<0>(drawn[i]));
    EXPECT_TRUE(image.HasMask());
    // Each pixel is packed into one number: red 255, green 128, blue 0 becomes 0xFF8000. The
    // transparent pixels share a mask colour, so they count as one colour.
    std::set<unsigned long> colours;
    const unsigned char* rgb = image.GetData();
    for (int p = 0; p < image.GetWidth() * image.GetHeight(); ++p, rgb += 3)
      colours.insert((rgb[0] << 16) | (rgb[1] << 8) | rgb[2]);
    EXPECT_EQ(static_cast<int>(colours.size()), std::get<1>(drawn[i]));
    // The length is given explicitly because pixel data contains zero bytes, which would otherwise
    // end the string early.
    pictures.emplace_back(reinterpret_cast<const char*>(image.GetData()),
                          image.GetWidth() * image.GetHeight() * 3);

    // The picture as the list uses it: 32 x 32 even for number 7, which is drawn at 48 x 48.
    const wxBitmap listed = GameImage(i);
    EXPECT_EQ(listed.GetSize(), wxSize(32, 32));
    EXPECT_NE(listed.GetMask(), nullptr);
  }
  EXPECT_EQ(pictures[18], pictures[0]);
  EXPECT_EQ(pictures[22], pictures[8]);
  const std::set<std::string> distinct(pictures.begin(), pictures.end());
  // 25 pictures less the two repeats, 18 like 0 and 22 like 8, leave 23. This also proves that no
  // others are alike.
  EXPECT_EQ(distinct.size(), 23u);
  EXPECT_TRUE(ProgramIcon().IsOk());
}

int main(int argc, char** argv) {
  wxInitAllImageHandlers();
  return RunGuiTests(argc, argv);
}
