/*
 * Opens a printed report for reading and describes the store's reports as text. OpenReport settles
 * which path a name stands for and hands it to OpenPrinted, which refuses links, pipes and
 * devices. On success the open descriptor is the caller's to close.
 */
#include "tools/print/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace tools::print {
namespace {

platform::Status OpenPrinted(const std::string& path, int* fd) {
  *fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (*fd < 0) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link.
    if (errno == ELOOP) {
      return platform::Status::Error(path + " is a symbolic link; name the file itself");
    }
    return platform::Status::FromErrno(errno, "Cannot read " + path);
  }
  struct stat st;
  // Asks the open descriptor, not the path, so the answer is about the very file that will be
  // read.
  if (fstat(*fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    return platform::Status::Ok();  // a folder fails at its first read, saying so
  }
  close(*fd);
  *fd = -1;
  return platform::Status::Error("Cannot read " + path + ": it is not a regular file");
}

}  // namespace

platform::Status OpenReport(const std::string& name, int* fd, std::string* path) {
  *path = name;
  struct stat st;
  if (lstat(name.c_str(), &st) != 0 && name.find('/') == std::string::npos) {
    const std::string in_folder = std::string(platform::kReportFolder) + "/" + name;
    const std::string named = name.ends_with(platform::kReportExtension)
                                  ? in_folder
                                  : in_folder + std::string(platform::kReportExtension);
    for (const std::string& candidate : {in_folder, named}) {
      if (lstat(candidate.c_str(), &st) == 0) {
        *path = candidate;
        break;
      }
    }
  }
  // When no candidate was there, the name goes on as given and the error speaks of it.
  return OpenPrinted(*path, fd);
}

std::string ReportListing(const std::vector<platform::ReportFile>& reports) {
  std::string listing;
  for (const platform::ReportFile& report : reports) {
    char when[32] = "";
    std::tm local = {};
    if (localtime_r(&report.finished, &local) != nullptr) {
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    }
    listing += report.name + "  " + when + "  " + std::to_string(report.size) + " bytes\n";
  }
  return listing;
}

std::string ProgramOfReport(const std::string& path) {
  // Without a slash, npos + 1 is 0 and the whole name is kept.
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.find('-'));
}

}  // namespace tools::print
