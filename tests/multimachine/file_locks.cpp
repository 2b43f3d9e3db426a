// mm_file_locks DIR kind|hold|free: the index kit's locks on this mount, as a map
// file takes them (platform/files/block_file.h).
//   kind  prints which kind of lock the probe of the mount chose: "open-file" (no
//         other close of the process drops it) or "process"
//   hold  takes the index kit's exclusive command lock bytes on DIR/LOCKS.MAP,
//         prints "held" and holds them until killed
//   free  exits 0 when those bytes can be taken here now, 1 when another holder
//         has them
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/block_file.h"
#include "platform/files/dos_path.h"

namespace {

constexpr long long kCommandBytes = 1LL << 40;  // the command lock's bytes

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mm_file_locks DIR kind|hold|free\n");
    return 2;
  }
  std::string path = std::string(argv[1]) + "/LOCKS.MAP";
  if (access(path.c_str(), F_OK) != 0) {
    FILE* made = std::fopen(path.c_str(), "w");
    if (made != nullptr) std::fclose(made);
  }
  std::string dos_path;
  platform::BlockFile file;
  platform::Status status = platform::DosPathOfHostFile(path, &dos_path);
  if (status.ok()) status = file.Open(dos_path);
  if (!status.ok()) {
    std::fprintf(stderr, "mm_file_locks: %s\n", status.message().c_str());
    return 2;
  }
  std::string what = argv[2];
  if (what == "kind") {
    std::printf("%s\n",
                file.lock_kind() == platform::LockKind::kOpenFile ? "open-file" : "process");
    return 0;
  }
  bool taken = false;
  status = file.LockBytes(kCommandBytes, 3, platform::BlockFile::LockMode::kExclusive,
                          what == "hold", &taken);
  if (!status.ok()) {
    std::fprintf(stderr, "mm_file_locks: %s\n", status.message().c_str());
    return 2;
  }
  if (what == "free") return taken ? 0 : 1;
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}
