// The message that tells an update run's result, as both programs show it:
// caption, text and kind per result, the engine's text and the maker's
// address in their places; and each game's outcome in the -u document.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/update_result.h"
#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/written_modules.h"
#include "logic/json_report_logic.h"
#include "logic/update_message_logic.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace {

// One row of the table below: a result code and the exact message expected for it. The text is a
// std::string, unlike the caption, because several rows join a literal to the engine's text at run
// time.
struct MessageCase {
  int32_t result;
  const char* caption;
  std::string text;
  MessageKind kind;
};

TEST(UpdateMessage, EachResultHasItsCaptionTextAndKind) {
  // The percent sign and "%d" are there on purpose: a message built by using this text as a printf
  // format would come out changed, and the exact comparison below would fail.
  const std::string engine = "engine said 100%d";
  const MessageKind info = MessageKind::Information;
  // Rows differ in what becomes of the engine's text: it is the whole message, follows a fixed
  // sentence, or is left out, as for ModuleDigestMismatch. The last rows fix the general form,
  // where the number is padded with zeros to four characters and a minus sign counts as one: 7
  // gives "#0007" and -3 gives "#-003".
  const MessageCase cases[] = {
      {UpdateResult::Ok, "Finished With Update", "Finished with update.", info},
      {UpdateResult::Canceled, "Update Canceled", "Update canceled.", info},
      {UpdateResult::NothingToUpdate, "No New Updates",
       "No new updates needed.  All versions are up to date.", info},
      {UpdateResult::TimedOut, "Download Timeout", engine, info},
      {UpdateResult::TransferStalled, "Download Timeout", engine, info},
      {UpdateResult::ConfigCorrupted, "Download Corrupted",
       "The global config file was corrupted during download. Please insure that you have a good connection "
       "to the Internet and that there are no security applications or other restrictions that are "
       "interfering with RVSetup's ability to download files from our update servers.",
       info},
      {UpdateResult::SelfUpdateFailed, "Update Error",
       "ERROR:  Cannot update to the latest version of RVSetup.  Please visit maker.example and re-download "
       "rvsetup.\n" +
           engine,
       info},
      {UpdateResult::VersionRetired, "Update Error",
       "ERROR:  This version of RVSetup is no longer supported.  Please visit maker.example and download the "
       "latest version.\n" +
           engine,
       info},
      {UpdateResult::ModuleDigestMismatch, "MD5 Mismatch",
       "HTM MD5s do not match security information.  Please try updating again later.", info},
      {UpdateResult::SignatureRefused, "Signature Refused", engine, MessageKind::Error},
      {UpdateResult::GamesSkipped, "Update Incomplete",
       "Finished with update, but not every game was updated.\n" + engine, MessageKind::Error},
      {UpdateResult::GamePathMissing, "Update Incomplete",
       "Finished with update, but not every game was updated.\n" + engine, MessageKind::Error},
      {UpdateResult::FileMissing, "Error", "Error #0100: " + engine, MessageKind::Error},
      {UpdateResult::SetupDigestMismatch, "Error", "Error #0141: " + engine, MessageKind::Error},
      {7, "Error", "Error #0007: " + engine, MessageKind::Error},
      {-3, "Error", "Error #-003: " + engine, MessageKind::Error},
  };
  for (const MessageCase& c : cases) {
    // All rows share the same assertions, so the trace is what tells which result failed.
    SCOPED_TRACE(c.result);
    const UpdateResultMessage message = MessageForResult(c.result, engine, "maker.example");
    EXPECT_EQ(message.caption, c.caption);
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(message.kind, c.kind);
  }
}

// A game that a run went past carries, under the word of its outcome, its
// own result and text; a game held up by a running program is "deferred".
TEST(UpdateMessage, EachGameARunWentPastHasItsOutcomeInTheDocument) {
  TempDir dir;
  GlobalConfig config(test_platform::Letter(), test_platform::Os(), dir.file("user"));
  // The outcome word does several jobs: it names the game's directory, ends its text, and is both
  // the expected "outcome" value and the key of the object holding the details.
  struct Case {
    int32_t result;
    const char* outcome;
  };
  const Case cases[] = {{UpdateResult::GameNotSupported, "skipped"},
                        {UpdateResult::ModuleInUse, "deferred"},
                        {UpdateResult::GamePathMissing, "failed"}};
  std::vector<SkippedGame> skipped;
  for (const Case& c : cases) {
    const std::string path = dir.file(c.outcome) + test_platform::kSeparator;
    config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", path));
    // The index is read from the last configured entry, so this has to come after the add above.
    // All entries share the id "bf2" and differ by index and path.
    skipped.push_back(
        {config.configuredGames.back()->index, "bf2", path, std::string("why ") + c.outcome, c.result});
  }
  // The run as a whole ends with GamesSkipped while each game keeps its own result. Output that is
  // not valid JSON makes parse throw, which fails the test.
  const nlohmann::json document =
      nlohmann::json::parse(UpdateJson(config, WrittenModules(), UpdateResult::GamesSkipped, "text",
                                       kStatusGamesSkipped, {}, skipped, GameHolds(), {}, {}));
  EXPECT_EQ(document["result"], UpdateResult::GamesSkipped);
  EXPECT_EQ(document["status"], kStatusGamesSkipped);
  // This has to stop the test on a mismatch: the loop indexes a const document, where nlohmann's
  // operator[] does not check for a missing element.
  ASSERT_EQ(document["games"].size(), std::size(cases));
  // Games are expected in the order they were configured, so entry i belongs to cases[i]. For i =
  // 1, "outcome" is "deferred" and game["deferred"]["text"] is "why deferred".
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].outcome);
    const nlohmann::json& game = document["games"][i];
    EXPECT_EQ(game["outcome"], cases[i].outcome);
    EXPECT_EQ(game[cases[i].outcome]["result"], cases[i].result);
    EXPECT_EQ(game[cases[i].outcome]["text"], std::string("why ") + cases[i].outcome);
  }
}

TEST(UpdateMessage, TheMakersAddressComesFromTheEnvironmentWhenSet) {
  {
    // The braces destroy each override before the next is made, so the cases do not nest.
    EnvOverride unset("RVSETUP_WEB_ADDRESS");
    EXPECT_EQ(MakerWebAddress(), kDefaultWebAddress);
  }
  {
    EnvOverride empty("RVSETUP_WEB_ADDRESS", "");
    EXPECT_EQ(MakerWebAddress(), kDefaultWebAddress);
  }
  // The value comes back exactly as set, path included.
  EnvOverride set("RVSETUP_WEB_ADDRESS", "mirror.example/rv");
  EXPECT_EQ(MakerWebAddress(), "mirror.example/rv");
}

}  // namespace
