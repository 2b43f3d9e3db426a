// A temporary store directory for one test: created empty, made the current
// directory while the test runs, removed afterwards.
#pragma once

#include <string>

namespace testing_support {

class TempStore {
 public:
  TempStore();
  ~TempStore();
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file of the store (name relative to the store directory).
  void Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_directory_;
};

}  // namespace testing_support
