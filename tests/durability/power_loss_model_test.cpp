// The power-loss model's own rules, on writes and names it is given directly: what
// was flushed stays, what was not may be kept, lost or torn per sector, a name not
// flushed may be lost with the file it names, and a rename from one folder to
// another is kept or lost whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "platform/files/files.h"
#include "platform/files/reported_calls.h"
#include "tests/support/power_loss.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

namespace {

using testing_support::PowerLoss;

// Every content the file takes over many states of a cut after `cut` events.
std::set<std::string> Contents(const PowerLoss& power, const testing_support::TempStore& store,
                               int cut) {
  std::mt19937 random(1);
  std::set<std::string> seen;
  for (int draw = 0; draw < 200; ++draw) {
    power.Rebuild(cut, PowerLoss::Fate::kRandom, random);
    seen.insert(store.Exists("DATA.DAT") ? store.Read("DATA.DAT") : "(none)");
  }
  return seen;
}

TEST(PowerLossModel, UnflushedWritesAreKeptLostOrTornAndFlushedOnesStay) {
  testing_support::ScopedEnv sync("ZEB_SYNC", "on");
  testing_support::TempStore store;
  store.Write("DATA.DAT", std::string(1024, 'o'));
  PowerLoss power(store.path());
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("C:DATA.DAT", 1024).ok());
  ASSERT_TRUE(file.Write(1, std::string(1024, 'n')).ok());
  int written = power.events();
  ASSERT_TRUE(file.Flush().ok());
  file.Close();
  power.Stop();

  const std::string old_bytes(1024, 'o');
  const std::string new_bytes(1024, 'n');
  const std::string torn = std::string(512, 'n') + std::string(512, 'o');
  EXPECT_EQ(Contents(power, store, 0), std::set<std::string>{old_bytes});
  EXPECT_EQ(Contents(power, store, written),
            (std::set<std::string>{old_bytes, new_bytes, torn,
                                   std::string(512, 'o') + std::string(512, 'n')}));
  EXPECT_EQ(Contents(power, store, power.events()), std::set<std::string>{new_bytes});
}

TEST(PowerLossModel, ANameNotFlushedMayBeLostWithItsFile) {
  testing_support::ScopedEnv sync("ZEB_SYNC", "on");
  testing_support::TempStore store;
  PowerLoss power(store.path());
  platform::RandomFile file;
  ASSERT_TRUE(file.Open("C:DATA.DAT", 4).ok());
  ASSERT_TRUE(file.Write(1, "data").ok());
  ASSERT_TRUE(file.Flush().ok());
  int flushed = power.events();
  ASSERT_TRUE(platform::FlushName("C:DATA.DAT").ok());
  power.Stop();
  EXPECT_EQ(Contents(power, store, flushed), (std::set<std::string>{"(none)", "data"}));
  EXPECT_EQ(Contents(power, store, power.events()), std::set<std::string>{"data"});
}

// Where the file of the folder test lies in each of many states of a cut after
// `cut` events: "sub", "top", both or neither, or "no sub" when the folder is lost.
std::set<std::string> Places(const PowerLoss& power, const testing_support::TempStore& store,
                             int cut) {
  std::mt19937 random(1);
  std::set<std::string> seen;
  for (int draw = 0; draw < 200; ++draw) {
    power.Rebuild(cut, PowerLoss::Fate::kRandom, random);
    bool in_sub = store.Exists("sub/X") && store.Read("sub/X") == "data";
    bool on_top = store.Exists("X") && store.Read("X") == "data";
    seen.insert(!std::filesystem::is_directory(store.path() + "/sub") ? "no sub"
                : in_sub && on_top                                    ? "both"
                : in_sub                                              ? "sub"
                : on_top                                              ? "top"
                                                                      : "neither");
  }
  return seen;
}

TEST(PowerLossModel, AFolderLostTakesItsFilesAndARenameBetweenFoldersIsWhole) {
  testing_support::TempStore store;
  const std::string top = store.path();
  const std::string sub = top + "/sub";
  PowerLoss power(top, {"sub"});
  ASSERT_EQ(platform::ReportedMakeFolder(AT_FDCWD, sub.c_str(), 0770, sub), 0);
  int fd =
      platform::ReportedOpen(AT_FDCWD, (sub + "/X").c_str(), O_WRONLY | O_CREAT, 0660, sub + "/X");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(platform::ReportedWrite(fd, 0, "data", sub + "/X"));
  ASSERT_TRUE(platform::ReportedFlush(fd, sub + "/X"));
  close(fd);
  const int made = power.events();
  for (const std::string& folder : {sub, top}) {
    int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(platform::ReportedFlushNames(folder_fd, folder));
    close(folder_fd);
  }
  const int named = power.events();
  ASSERT_EQ(platform::ReportedRename(AT_FDCWD, (sub + "/X").c_str(), AT_FDCWD, (top + "/X").c_str(),
                                     sub + "/X", top + "/X"),
            0);
  const int renamed = power.events();
  int top_fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(platform::ReportedFlushNames(top_fd, top));
  close(top_fd);
  power.Stop();

  EXPECT_EQ(Places(power, store, made), (std::set<std::string>{"no sub", "neither", "sub"}));
  EXPECT_EQ(Places(power, store, named), std::set<std::string>{"sub"});
  EXPECT_EQ(Places(power, store, renamed), (std::set<std::string>{"sub", "top"}));
  EXPECT_EQ(Places(power, store, power.events()), std::set<std::string>{"top"})
      << "a flush of either folder keeps the rename";
}

}  // namespace
