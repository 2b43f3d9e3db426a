#include "platform/files.h"

#include <gtest/gtest.h>

#include "platform/dos_path.h"
#include "tests/support/temp_store.h"

namespace {

using platform::RandomFile;
using platform::TextReader;

TEST(DosPath, MatchesExistingNamesWithoutRegardToCase) {
  testing_support::TempStore store;
  store.Write("Zb1.Mas", "x");
  std::string host;
  ASSERT_TRUE(platform::ResolveDosPath("C:ZB1.MAS", &host).ok());
  EXPECT_EQ(host, "./Zb1.Mas");
  ASSERT_TRUE(platform::ResolveDosPath("new.Dat", &host).ok());
  EXPECT_EQ(host, "./new.Dat");
}

TEST(DosPath, RefusesUnusableNames) {
  for (const char* bad : {"C:", "C:.", "C:..", "a/b", "C:../x", "", "1:X.DAT"}) {
    std::string host;
    EXPECT_FALSE(platform::ResolveDosPath(bad, &host).ok()) << bad;
  }
  std::string with_nul("A\0B", 3);
  std::string host;
  EXPECT_FALSE(platform::ResolveDosPath(with_nul, &host).ok());
}

TEST(DosPath, DriveSettingPointingNowhereIsRefusedByName) {
  setenv("ZEB_DRIVE_D", "/nonexistent/dir", 1);
  std::string host;
  platform::Status status = platform::ResolveDosPath("D:X.DAT", &host);
  unsetenv("ZEB_DRIVE_D");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("ZEB_DRIVE_D"), std::string::npos);
}

TEST(RandomFile, RecordsPastTheEndReadAsZerosAndWritesExtend) {
  testing_support::TempStore store;
  RandomFile file;
  ASSERT_TRUE(file.Open("C:ITEMS.DAT", 4).ok());
  ASSERT_TRUE(file.Write(3, "ab").ok());
  EXPECT_EQ(file.Size(), 12);
  std::string bytes;
  ASSERT_TRUE(file.Read(3, &bytes).ok());
  EXPECT_EQ(bytes, std::string("ab\0\0", 4));
  ASSERT_TRUE(file.Read(9, &bytes).ok());
  EXPECT_EQ(bytes, std::string(4, '\0'));
  EXPECT_FALSE(file.Write(1, "toolong").ok());
  EXPECT_EQ(file.Size(), 12);
}

TEST(TextReader, ItemsEndAtCommasAndLineEnds) {
  TextReader reader;
  reader.Assign("  one, \"a, quoted\" ,three  \r\n4\n\r\n,x\x1aignored");
  std::vector<std::string> items;
  std::string item;
  while (reader.Next(&item)) items.push_back(item);
  EXPECT_EQ(items, (std::vector<std::string>{"one", "a, quoted", "three", "4", "", "x"}));
}

}  // namespace
