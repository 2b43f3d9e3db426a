// The power-loss model's own rules, on writes and names it is given directly: what
// was flushed stays, what was not may be kept, lost or torn per sector, and a name
// not flushed may be lost with the file it names.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "platform/files.h"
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

}  // namespace
