// The change counter beside an index: its bytes, what a reader makes of it as the
// writers move it on, and what a clerk may have put at its name.
#include "data/indexkit/change_counter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/indexkit/kit_fixture.h"

namespace indexkit_test {
namespace {

using kit::ChangeCounter;

TEST(ChangeCounterBytes, CountIsLittleEndianAfterItsForm) {
  uint8_t bytes[kit::kCounterBytes];
  kit::EncodeCounter(0x0102030405060708ULL, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)),
            std::string("ZEBCNT01\x08\x07\x06\x05\x04\x03\x02\x01", 16));
  uint64_t count = 0;
  EXPECT_TRUE(kit::DecodeCounter(bytes, sizeof(bytes), &count));
  EXPECT_EQ(count, 0x0102030405060708ULL);
  EXPECT_FALSE(kit::DecodeCounter(bytes, sizeof(bytes) - 1, &count));
  bytes[7] = '2';
  EXPECT_FALSE(kit::DecodeCounter(bytes, sizeof(bytes), &count));
  EXPECT_EQ(kit::CounterPathFor("C:ZbArtr.IDX"), "C:ZbArtr.CNT");
  EXPECT_EQ(kit::CounterPathFor("D:NOEXT"), "D:NOEXT.CNT");
}

class ChangeCounterTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(directory_.OpenAround(store_.path() + "/TEST.IDX").ok());
    reader_.Bind("TEST.CNT");
    writer_.Bind("TEST.CNT");
  }
  std::string Counter() const { return store_.path() + "/TEST.CNT"; }
  // A reader's two looks in a row with no change between.
  std::pair<bool, bool> TwoLooks() {
    bool first = reader_.Unchanged(directory_);
    return {first, reader_.Unchanged(directory_)};
  }

  platform::Directory directory_;
  ChangeCounter reader_;
  ChangeCounter writer_;
};

TEST_F(ChangeCounterTest, ReaderTrustsOnlyACounterUnchangedSinceItsLastLook) {
  EXPECT_EQ(TwoLooks(), std::make_pair(false, false));  // none yet
  // Only a writer on a network file system makes one.
  ASSERT_TRUE(writer_.MoveOn(directory_, false).ok());
  EXPECT_FALSE(store_.Exists("TEST.CNT"));
  ASSERT_TRUE(writer_.MoveOn(directory_, true).ok());
  EXPECT_EQ(store_.Read("TEST.CNT").substr(0, 8), "ZEBCNT01");
  EXPECT_EQ(TwoLooks(), std::make_pair(false, true));
  for (bool make : {false, true}) {
    ASSERT_TRUE(writer_.MoveOn(directory_, make).ok());
    EXPECT_EQ(TwoLooks(), std::make_pair(false, true)) << make;
  }
  // A writer trusts its own move only once its change is written whole.
  ASSERT_TRUE(writer_.MoveOn(directory_, true).ok());
  EXPECT_FALSE(writer_.Unchanged(directory_));
  ASSERT_TRUE(writer_.MoveOn(directory_, true).ok());
  writer_.Written();
  EXPECT_TRUE(writer_.Unchanged(directory_));
  EXPECT_FALSE(reader_.Unchanged(directory_));
  writer_.LockGivenUp();  // as the command's end does
  // A counter made anew is not taken for the one it replaces.
  std::filesystem::remove(Counter());
  ASSERT_TRUE(writer_.MoveOn(directory_, true).ok());
  EXPECT_EQ(TwoLooks(), std::make_pair(false, true));
}

// What a clerk may have put at the counter's name: never trusted by a reader; a
// writer puts a counter of its own in its place, and a link's target stays as it was.
TEST_F(ChangeCounterTest, PlantedCounterIsNeverTrustedAndIsReplacedByTheNextChange) {
  uint8_t valid[kit::kCounterBytes];
  kit::EncodeCounter(41, valid);
  const std::string counter(reinterpret_cast<char*>(valid), sizeof(valid));
  const std::string target = store_.path() + "/elsewhere";
  struct Case {
    const char* what;
    void (*plant)(const std::string& at, const std::string& target, const std::string& counter);
  };
  const Case cases[] = {
      {"a link to a counter",
       [](const std::string& at, const std::string& to, const std::string& bytes) {
         std::ofstream(to, std::ios::binary) << bytes;
         ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0);
       }},
      {"a file cut short",
       [](const std::string& at, const std::string&, const std::string& bytes) {
         std::ofstream(at, std::ios::binary) << bytes.substr(0, 12);
       }},
      {"a file of another form",
       [](const std::string& at, const std::string&, const std::string& bytes) {
         std::ofstream(at, std::ios::binary) << "ZEBCNT02" << bytes.substr(8);
       }},
      {"a pipe", [](const std::string& at, const std::string&,
                    const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0660), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Counter());
    std::filesystem::remove(target);
    c.plant(Counter(), target, counter);
    EXPECT_EQ(TwoLooks(), std::make_pair(false, false));
    ASSERT_TRUE(writer_.MoveOn(directory_, true).ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Counter())));
    EXPECT_EQ(store_.Read("TEST.CNT").size(), kit::kCounterBytes);
    EXPECT_EQ(TwoLooks(), std::make_pair(false, true));
    if (std::filesystem::exists(target)) {
      EXPECT_EQ(store_.Read("elsewhere"), counter);
    }
  }
}

// A counter that cannot be moved on (here a folder at its name, which no writer
// takes away) stops the change before anything of it is written.
TEST_F(KitTest, ChangeIsRefusedWhenItsCounterCannotBeMovedOn) {
  OpenNew(8);
  ASSERT_EQ(Send("I\\1\\FIRST").status, 0);
  std::filesystem::create_directory(store_.path() + "/TEST.CNT");
  const std::string index = store_.Read("TEST.IDX");
  const std::string map = store_.Read("TEST.MAP");
  Reply refused = Send("I\\1\\SECOND");
  EXPECT_EQ(refused.status, kit::kWriteError);
  EXPECT_NE(kit::KitFault().find("TEST.CNT cannot be moved on"), std::string::npos)
      << kit::KitFault();
  EXPECT_EQ(store_.Read("TEST.IDX"), index);
  EXPECT_EQ(store_.Read("TEST.MAP"), map);
  EXPECT_EQ(Send("G\\1\\1\\FIRST").status, 0);
  std::filesystem::remove(store_.path() + "/TEST.CNT");
  EXPECT_EQ(Send("I\\1\\SECOND").status, 0);
}

// A counter that stations on a network file system made moves on with every change
// of a station on the machine's own disk, whether the change goes through the
// journal (flushes off) or the redo log (flushes on): those stations keep their
// nodes for as long as it reads the same.
TEST_F(KitTest, EveryChangeMovesAnExistingCounterOn) {
  for (const char* sync : {"off", "on"}) {
    SCOPED_TRACE(std::string("ZEB_SYNC=") + sync);
    kit::ResetKit();
    setenv("ZEB_SYNC", sync, 1);
    Send("Y\\2");
    OpenNew(8);
    platform::Directory directory;
    ASSERT_TRUE(directory.OpenAround(store_.path() + "/TEST.IDX").ok());
    ChangeCounter network;
    network.Bind("TEST.CNT");
    ASSERT_TRUE(network.MoveOn(directory, /*make=*/true).ok());
    network.Written();
    network.LockGivenUp();
    for (const char* key : {"FIRST", "SECOND"}) {
      ASSERT_TRUE(network.Unchanged(directory)) << "nothing changed since it looked";
      network.LockGivenUp();
      ASSERT_EQ(Send(std::string("I\\1\\") + key).status, kit::kOk) << kit::KitFault();
      EXPECT_FALSE(network.Unchanged(directory)) << "the insert of " << key << " moved it on";
      network.LockGivenUp();
    }
  }
  setenv("ZEB_SYNC", "off", 1);
}

}  // namespace
}  // namespace indexkit_test
