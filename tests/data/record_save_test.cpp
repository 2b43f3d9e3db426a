#include "data/record_save.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/crash_files.h"
#include "tests/support/temp_store.h"

namespace {

using data::RecordImage;

constexpr char kFile[] = "C:TOTALS.DAT";

std::string Filled(char c, int length) {
  return std::string(static_cast<size_t>(length), c);
}

class RecordSaveTest : public ::testing::Test {
 protected:
  void TearDown() override { testing_support::StopDroppingChanges(); }

  // Saves the records, each filled with c; with `allowed`, the machine stops after
  // that many changes to the files.
  platform::Status Save(const std::vector<int>& records, char c, int length, int allowed = -1) {
    platform::RandomFile file;
    platform::Status status = file.Open(kFile, length);
    std::vector<RecordImage> images;
    for (int record : records) images.push_back({record, Filled(c, length)});
    if (allowed >= 0) testing_support::DropChangesAfter(allowed, false);
    if (status.ok()) status = data::SaveRecords(file, images);
    testing_support::StopDroppingChanges();
    return status;
  }
  platform::Status Settle(int length) {
    platform::RandomFile file;
    platform::Status status = file.Open(kFile, length);
    if (status.ok()) status = data::SettleSaves(file);
    return status;
  }

  testing_support::TempStore store_;
};

// Records 1 and 200 of 4 bytes lie in different sectors: the save goes through the
// journal, which stays beside the file, spent.
TEST_F(RecordSaveTest, TheJournalOfASaveHoldsEachRecordAsItWasAndAsItIsWritten) {
  ASSERT_TRUE(Save({1}, 'a', 4).ok());
  EXPECT_FALSE(store_.Exists("TOTALS.DAT.SAV")) << "one record in one sector is one write";
  ASSERT_TRUE(Save({200, 1}, 'b', 4).ok());
  std::string journal = store_.Read("TOTALS.DAT.SAV");
  std::string want = std::string("ZEBSAVE0") + std::string("\x04\0\0\0", 4) +
                     std::string("\x02\0\0\0", 4) + std::string("\x04\0\0\0\0\0\0\0", 8);
  ASSERT_EQ(journal.size(), 32u + 2 * (4 + 8));
  EXPECT_EQ(journal.substr(0, 24), want);
  EXPECT_EQ(journal.substr(32), std::string("\x01\0\0\0", 4) + "aaaa" + "bbbb" +
                                    std::string("\xc8\0\0\0", 4) + std::string(4, '\0') + "bbbb");
  EXPECT_EQ(store_.Read("TOTALS.DAT"), "bbbb" + std::string(792, '\0') + "bbbb");
}

// A save stopped after its journal and some of its records: readers read the records
// as they were, and the next save puts them back, cutting off what the save added.
TEST_F(RecordSaveTest, ASaveCutShortIsReadAsBeforeAndRolledBackByTheNextSave) {
  constexpr int kLength = 128;
  ASSERT_TRUE(Save({1, 11, 21}, 'o', kLength).ok());
  const std::string before = store_.Read("TOTALS.DAT");
  // The journal, records 1 and 11, then the machine stops (record 31 is past the end).
  ASSERT_TRUE(Save({1, 11, 21, 31}, 'n', kLength, 3).ok());
  ASSERT_NE(store_.Read("TOTALS.DAT"), before);
  std::vector<RecordImage> put_back = data::RecordsPutBack(kFile, kLength);
  ASSERT_EQ(put_back.size(), 4u);
  EXPECT_EQ(put_back[0].bytes, Filled('o', kLength));
  EXPECT_EQ(put_back[3].bytes, Filled('\0', kLength));
  ASSERT_TRUE(Settle(kLength).ok());
  EXPECT_EQ(store_.Read("TOTALS.DAT"), before);
  EXPECT_TRUE(data::RecordsPutBack(kFile, kLength).empty());
  ASSERT_TRUE(Save({1, 31}, 'm', kLength).ok());
  EXPECT_EQ(store_.Read("TOTALS.DAT").substr(0, kLength), Filled('m', kLength));
}

// A journal found beside a file that the save cannot have left, or one cut short
// itself: the file is used as it stands.
TEST_F(RecordSaveTest, AJournalThatDoesNotFitIsSetAsideAndOneCutShortIsNone) {
  constexpr int kLength = 128;
  struct Case {
    const char* what;
    std::function<void(testing_support::TempStore&)> after_the_cut;
    int settled_with;       // the record length the next save opens the file with
    const char* set_aside;  // the journal's new name, or null: it stays, no journal
  };
  auto as_it_is = [](testing_support::TempStore&) {};
  const Case cases[] = {
      {"the file put back from a copy",
       [](testing_support::TempStore& store) {
         store.Write("TOTALS.DAT", Filled('c', 3 * kLength));
       },
       kLength, "TOTALS.DAT.SAV.set-aside"},
      {"a second such journal",
       [](testing_support::TempStore& store) {
         store.Write("TOTALS.DAT", Filled('c', 3 * kLength));
       },
       kLength, "TOTALS.DAT.SAV.set-aside-2"},
      {"a file opened with another record length", as_it_is, 64, "TOTALS.DAT.SAV.set-aside-3"},
      {"a journal whose last byte did not reach the disk",
       [](testing_support::TempStore& store) {
         std::string journal = store.Read("TOTALS.DAT.SAV");
         journal.back() ^= 1;
         store.Write("TOTALS.DAT.SAV", journal);
       },
       kLength, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Save({1, 11, 21}, 'o', kLength).ok());
    ASSERT_TRUE(Save({1, 11, 21}, 'n', kLength, 2).ok());
    c.after_the_cut(store_);
    const std::string now = store_.Read("TOTALS.DAT");
    EXPECT_TRUE(data::RecordsPutBack(kFile, c.settled_with).empty());
    ASSERT_TRUE(Settle(c.settled_with).ok());
    EXPECT_EQ(store_.Read("TOTALS.DAT"), now);
    if (c.set_aside != nullptr) {
      EXPECT_TRUE(store_.Exists(c.set_aside));
      EXPECT_FALSE(store_.Exists("TOTALS.DAT.SAV"));
    }
    ASSERT_TRUE(Save({1, 11, 21}, 'm', kLength).ok());
    EXPECT_EQ(store_.Read("TOTALS.DAT").substr(10 * kLength, kLength), Filled('m', kLength));
  }
}

}  // namespace
