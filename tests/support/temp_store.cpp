/*
 * Makes a fresh directory and enters it, so that code under test which opens files by relative
 * name finds them there. Write, Read and Exists build full paths instead, so they still work if
 * the test changes directory. The current directory belongs to the whole process, so stores that
 * overlap must be destroyed in reverse order.
 */
#include "tests/support/temp_store.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempStore::TempStore() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof(cwd)) != nullptr) previous_directory_ = cwd;
  std::string pattern = (std::filesystem::temp_directory_path() / "zebstore-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary store");
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("cannot enter the temporary store");
}

TempStore::~TempStore() {
  // The directory is left before it is deleted; if the way back fails, it stays on disk.
  if (!previous_directory_.empty() && chdir(previous_directory_.c_str()) != 0) return;
  // With an error code, remove_all does not throw file system errors out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempStore::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempStore::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream buffer;
  // A missing file reads as an empty string; Exists tells the two apart.
  buffer << in.rdbuf();
  return buffer.str();
}

bool TempStore::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

}  // namespace testing_support
