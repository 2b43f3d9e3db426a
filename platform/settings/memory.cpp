/*
 * Reads the available memory from /proc/meminfo, whose figures are in kilobytes (2048 there
 * returns 2097152).
 */
#include "platform/settings/memory.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

long long FreeMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string label;
    long long kilobytes = 0;
    if (fields >> label >> kilobytes && label == "MemAvailable:") return kilobytes * 1024;
  }
  // Reached when the file cannot be read or has no such label; sysinfo counts in units of mem_unit
  // bytes.
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  return static_cast<long long>(info.freeram) * info.mem_unit;
}

}  // namespace platform
