/*
 * Tells a live journal from a spent one by its first eight bytes.
 */
#include "tests/support/journal_file.h"

#include <fstream>

namespace testing_support {

std::string SpentJournalStart() {
  return "ZEBJNL00";
}

bool LiveJournalAt(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string start(8, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A shorter file is cut to what was read, so even an empty one counts as live.
  start.resize(static_cast<size_t>(in.gcount()));
  return start != SpentJournalStart();
}

}  // namespace testing_support
