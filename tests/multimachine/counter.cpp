// mm_counter DIR TIMES: adds 1 to a counter TIMES times, each time under a station
// lock, as a station changes a record: the lock, a read of the record, the record
// written back, the lock given up. Two of these at once, one on each machine, must
// end with the counter at the sum of their TIMES: one lost add is a change that one
// machine made and the other overwrote with what it had read before.
// Prints the counter as this process last read it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/locks/locks.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mm_counter DIR TIMES\n");
    return 2;
  }
  std::string directory = argv[1];
  int times = std::atoi(argv[2]);
  std::string dos_path;
  platform::Status status = platform::DosPathOfHostFile(directory + "/COUNTER.DAT", &dos_path);
  platform::RandomFile file;
  if (status.ok()) status = file.Open(dos_path, 8);
  const platform::LockName lock{directory, "counter"};
  platform::LockSet locks;
  long long value = 0;
  for (int i = 0; status.ok() && i < times; ++i) {
    bool granted = false;
    status = locks.Lock({lock}, /*wait=*/true, &granted);
    std::string bytes;
    if (status.ok()) status = file.Read(1, &bytes);
    if (status.ok()) {
      std::memcpy(&value, bytes.data(), 8);
      ++value;
      bytes.assign(reinterpret_cast<const char*>(&value), 8);
      status = file.Write(1, bytes);
    }
    locks.Unlock(lock);
  }
  if (!status.ok()) {
    std::fprintf(stderr, "mm_counter: %s\n", status.message().c_str());
    return 1;
  }
  bool granted = false;
  std::string bytes;
  if (locks.Lock({lock}, true, &granted).ok() && file.Read(1, &bytes).ok()) {
    std::memcpy(&value, bytes.data(), 8);
  }
  std::printf("%lld\n", value);
  return 0;
}
