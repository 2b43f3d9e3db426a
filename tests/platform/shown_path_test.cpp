// Messages name a file by its path in the store, not by the drive letter the
// programs reach it through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_store.h"

namespace {

TEST(ShownPath, AFileIsNamedByItsPathInTheStore) {
  testing_support::TempStore store;
  std::string data = store.path() + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0770), 0);
  testing_support::ScopedEnv drive_d("ZEB_DRIVE_D", data);
  struct Case {
    const char* dos_path;
    std::string shown;
  };
  const Case cases[] = {
      {"C:ZbOper.Lst", "ZbOper.Lst"},
      {"c:ZbOper.Lst", "ZbOper.Lst"},
      {"ZbOper.Lst", "ZbOper.Lst"},
      {"D:ZbCust.IDX", data + "/ZbCust.IDX"},
      {"/srv/store/Zb1.Mas", "/srv/store/Zb1.Mas"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ShownPath(c.dos_path), c.shown) << c.dos_path;

  std::string content;
  platform::Status read = platform::ReadWholeFile("C:ZbOper.Lst", &content);
  EXPECT_EQ(read.message(), "Cannot read ZbOper.Lst: No such file or directory");
}

}  // namespace
