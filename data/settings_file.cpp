/*
 * Holds a settings file as a list of lines and converts single lines to and from integers and
 * yes/no answers. Read splits the bytes into lines, SetLine and Complete change or extend the
 * list, and Write joins it again through Text. The count of lines read stays fixed while lines are
 * added, so Missing keeps reporting them until a Write succeeds.
 */
#include "data/settings_file.h"

#include <algorithm>

#include "platform/files/files.h"
#include "services/text.h"

namespace data {
namespace {

constexpr int kLowestInteger = -32768;
constexpr int kHighestInteger = 32767;

// Line returns a reference, so the empty answer must be an object that outlives the call.
const std::string& NoLine() {
  static const std::string empty;
  return empty;
}

}  // namespace

platform::Status SettingsFile::Read(const std::string& path, SettingsFile* file) {
  std::string bytes;
  bool found = false;
  platform::Status status = platform::ReadFileIfThere(path, &bytes, &found);
  if (!status.ok()) return status;
  SettingsFile read;
  read.found_ = found;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    // The end > start test keeps an empty line from looking at the byte before it. For "A\r\nB"
    // the ends are 2 and 4, the values "A" and "B", and a final line end adds no empty line.
    size_t value_end = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
    read.lines_.push_back(bytes.substr(start, value_end - start));
    start = end + 1;
  }
  read.lines_read_ = read.line_count();
  *file = std::move(read);
  return platform::Status::Ok();
}

platform::Status SettingsFile::Write(const std::string& path) {
  platform::Status status = platform::ReplaceFile(path, Text());
  if (status.ok()) {
    found_ = true;
    lines_read_ = line_count();
  }
  return status;
}

std::string SettingsFile::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return text;
}

const std::string& SettingsFile::Line(int n) const {
  if (n < 1 || n > line_count()) return NoLine();
  return lines_[static_cast<size_t>(n - 1)];
}

void SettingsFile::SetLine(int n, std::string value) {
  if (n < 1) return;
  if (n > line_count()) lines_.resize(static_cast<size_t>(n));
  lines_[static_cast<size_t>(n - 1)] = std::move(value);
}

void SettingsFile::Complete(int n, const std::function<std::string(int line)>& missing_value) {
  for (int k = line_count() + 1; k <= n; ++k) lines_.push_back(missing_value(k));
}

int IntegerValue(std::string_view line) {
  std::string text = services::TrimBlanks(line);
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Capping at 32768 on every digit keeps a long run from overflowing, yet lets "-32768" through
    // whole; "40000" stops at 32768 and is clamped to 32767.
    value = std::min<long>(value * 10 + (text[at] - '0'), kHighestInteger + 1L);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long>(value, kLowestInteger, kHighestInteger));
}

namespace {

// An optional sign and digits with at most `points` decimal points, blanks around.
bool HoldsDigits(std::string_view line, int points) {
  std::string text = services::TrimBlanks(line);
  size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digit = false;
  for (; at < text.size(); ++at) {
    // Only a point uses up the allowance: with points = 1, "1.2.3" fails at its second point. A
    // lone "-" or "." passes the loop but has no digit.
    if (text[at] >= '0' && text[at] <= '9') {
      digit = true;
    } else if (text[at] != '.' || points-- == 0) {
      return false;
    }
  }
  return digit;
}

}  // namespace

bool HoldsInteger(std::string_view line) {
  return HoldsDigits(line, 0);
}

bool HoldsNumber(std::string_view line) {
  return HoldsDigits(line, 1);
}

std::string IntegerLine(int value) {
  return std::to_string(value);
}

std::string YesNoShown(int value) {
  return value == kNo ? "N" : "Y";
}

int YesNoStored(std::string_view answer) {
  return answer == "Y" ? kYes : kNo;
}

}  // namespace data
