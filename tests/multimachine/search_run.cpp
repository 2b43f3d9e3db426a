// mm_search_run INDEX SECONDS KEY: a run of searches (as the account summary makes
// them) on the index for SECONDS: key KEY looked up again and again under the run's
// kept lock. Prints "running" after the first search, "found S" once the key is
// there (S seconds after the start), and at the end "searches N".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/indexkit/kit.h"
#include "platform/files/dos_path.h"

namespace kit = data::indexkit;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mm_search_run INDEX SECONDS KEY\n");
    return 2;
  }
  std::string dos_path;
  if (!platform::DosPathOfHostFile(argv[1], &dos_path).ok()) return 2;
  int16_t status = 0;
  int16_t record = 0;
  uint16_t key_offset = 0;
  kit::RunCommand("Y\\2", status, record, key_offset);
  kit::RunCommand("O\\" + dos_path + "\\1", status, record, key_offset);
  if (status != 0) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], kit::KitFault().c_str());
    return 1;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto length = std::chrono::duration<double>(std::atof(argv[2]));
  const std::string key = argv[3];
  const std::string search = "G\\1\\1\\" + key;
  long searches = 0;
  bool found = false;
  {
    kit::SearchRun run;
    while (Clock::now() - start < length) {
      kit::RunCommand(search, status, record, key_offset);
      if (++searches == 1) {
        std::printf("running\n");
        std::fflush(stdout);
      }
      if (!found && status == 0 &&
          std::memcmp(kit::MemoryArea() + key_offset, key.data(), key.size()) == 0) {
        found = true;
        std::printf("found %.3f\n", std::chrono::duration<double>(Clock::now() - start).count());
        std::fflush(stdout);
      }
    }
  }
  std::printf("searches %ld\n", searches);
  return 0;
}
