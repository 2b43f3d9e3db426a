/*
 * Answers the file layers each time they ask whether a change or a flush may go ahead, or announce
 * a mapped read, using counters set by a test. One object holds this state for the whole process,
 * and the free functions at the end arm it, disarm it or read its count. Dropping changes and
 * emptying a file are armed separately and do not affect each other.
 */
#include "tests/support/crash_files.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/block_file.h"

namespace testing_support {
namespace {

class CrashFiles : public platform::FileFaults {
 public:
  bool Change(const platform::FileChange&, size_t* length) override {
    if (!dropping_) return true;
    ++seen_;
    if (seen_ <= allowed_) return true;
    // With allowed at 2 and a torn write, changes 1 and 2 pass, change 3 is cut to half its length
    // and change 4 is dropped. If change 3 has no length it is dropped whole, and no later write
    // is torn.
    if (length == nullptr || !torn_write_ || seen_ != allowed_ + 1) return false;
    *length /= 2;
    return true;
  }

  // Stops one step earlier than Change: with allowed at 2, a flush after the first change passes,
  // but one after the second is already dropped.
  bool Flush(const platform::FileChange&) override { return !dropping_ || seen_ < allowed_; }

  void Made(const platform::FileChange&) override {}

  platform::Status BeforeMappedRead(const std::string& host_path, int fd) override {
    // The counter comes last in the condition, so only reads of the named file use it up. With 1
    // read allowed, the first finds 1 and passes, and the second finds 0 and empties the file.
    if (!cutting_ || host_path.substr(host_path.rfind('/') + 1) != cut_name_ ||
        reads_allowed_-- != 0) {
      return platform::Status::Ok();
    }
    cutting_ = false;
    if (ftruncate(fd, 0) != 0)
      return platform::Status::FromErrno(errno, "Cannot empty " + host_path);
    return platform::Status::Ok();
  }

  void Drop(int allowed, bool torn_write) {
    dropping_ = true;
    allowed_ = allowed;
    torn_write_ = torn_write;
    seen_ = 0;
  }
  // The count goes back to 0 here, so ChangesSeen has to be asked before dropping is stopped.
  void StopDropping() {
    dropping_ = false;
    allowed_ = 0;
    torn_write_ = false;
    seen_ = 0;
  }
  int seen() const { return seen_; }

  void Cut(std::string_view name, int reads_allowed) {
    cutting_ = true;
    cut_name_ = std::string(name);
    reads_allowed_ = reads_allowed;
  }

 private:
  bool dropping_ = false;
  int allowed_ = 0;
  bool torn_write_ = false;
  int seen_ = 0;
  bool cutting_ = false;
  std::string cut_name_;
  int reads_allowed_ = 0;
};

// Installed at first use and left in place: it lets everything through until armed.
CrashFiles& Installed() {
  // Never deleted, since the file layers keep calling it for the rest of the program.
  static CrashFiles* files = [] {
    auto* made = new CrashFiles;
    platform::InstallFileFaults(made);
    return made;
  }();
  return *files;
}

}  // namespace

void DropChangesAfter(int allowed, bool torn_write) {
  Installed().Drop(allowed, torn_write);
}

void StopDroppingChanges() {
  Installed().StopDropping();
}

int ChangesSeen() {
  return Installed().seen();
}

void EmptyFileBeforeMappedRead(std::string_view name, int reads_allowed) {
  Installed().Cut(name, reads_allowed);
}

}  // namespace testing_support
