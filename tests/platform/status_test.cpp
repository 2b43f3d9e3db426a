/*
 * Checks how failures become Status values, which carry a kind for callers to branch on and a
 * message for people to read. The kind comes from the errno, and the message joins the caller's
 * words to the system's, except where the platform has words of its own. The last test asks the
 * same of the calls that open files.
 */
#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/files/block_file.h"
#include "platform/files/files.h"
#include "tests/support/temp_store.h"

namespace {

using Kind = platform::Status::Kind;

TEST(Status, TheSystemsErrorsGiveTheKindsCallersAnswer) {
  struct Case {
    int error;
    Kind kind;
  };
  // Several errors share a kind: ENOTDIR, a path that runs through something not a folder, counts
  // as not found just as ENOENT does. EIO and EDEADLK give the general kFailed.
  const Case cases[] = {{ENOENT, Kind::kNotFound}, {ENOTDIR, Kind::kNotFound},
                        {ENOSPC, Kind::kNoSpace},  {EDQUOT, Kind::kNoSpace},
                        {EFBIG, Kind::kNoSpace},   {EACCES, Kind::kDenied},
                        {EPERM, Kind::kDenied},    {EROFS, Kind::kDenied},
                        {EIO, Kind::kFailed},      {EDEADLK, Kind::kFailed}};
  for (const Case& c : cases) {
    platform::Status status = platform::Status::FromErrno(c.error, "Cannot write X.IDX");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.kind(), c.kind) << std::strerror(c.error);
    EXPECT_EQ(status.message(), std::string("Cannot write X.IDX: ") + std::strerror(c.error));
  }
  EXPECT_TRUE(platform::Status::Ok().ok());
  EXPECT_EQ(platform::Status::Error("Setting ZEB_X=1 is wrong").kind(), Kind::kFailed);
  EXPECT_FALSE(platform::Status::Error("").ok()) << "a failure without words is still one";
  // Even kOk passed as the kind gives a failure, so a refusal cannot turn into success by a wrong
  // kind.
  EXPECT_FALSE(platform::Status::OfKind(Kind::kOk, "refused").ok());
}

TEST(Status, AFileServerOutOfReachIsSaidSo) {
  EXPECT_EQ(platform::ErrorWords(ENOTCONN), "the file server cannot be reached");
  EXPECT_EQ(platform::Status::FromErrno(ENOTCONN, "Cannot read ZbArct.Ctl").message(),
            "Cannot read ZbArct.Ctl: the file server cannot be reached");
  EXPECT_EQ(platform::ErrorWords(EIO), std::strerror(EIO)) << "other words stay the system's";
}

TEST(Status, AMissingFileIsNotFoundWhicheverLayerOpensIt) {
  testing_support::TempStore store;
  platform::BlockFile file;
  EXPECT_EQ(file.Open("NONE.IDX").kind(), Kind::kNotFound);
  std::string content;
  EXPECT_EQ(platform::ReadWholeFile("NONE.DAT", &content).kind(), Kind::kNotFound);
  EXPECT_FALSE(platform::FileExists("NONE.DAT"));
  // A missing file also gives size 0, so the size alone cannot tell it from an empty file;
  // FileExists can.
  EXPECT_EQ(platform::FileSize("NONE.DAT"), 0) << "no file is taken for an empty one";
}

}  // namespace
