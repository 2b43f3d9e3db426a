#include "toolkit/dos_helpers.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/files/dos_path.h"
#include "toolkit/toolkit_state.h"

namespace toolkit {
namespace {

constexpr size_t kTailLimit = 126;

std::string& Tail() {
  return Toolkit().command_tail;
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// An 8.3 name as a DOS file control block holds it: 8 name and 3 extension
// characters in upper case, blank-filled; "?" matches any character there.
using FcbName = std::array<char, 11>;

bool IsSeparator(char c) {
  return c == ':' || c == '.' || c == ';' || c == ',' || c == '=' || c == '+' || c == ' ' ||
         c == '\t';
}

bool IsTerminator(char c) {
  static const std::string_view kTerminators = ".\"/\\[]:|<>+=;, \t";
  return static_cast<unsigned char>(c) < 0x20 || kTerminators.find(c) != std::string_view::npos;
}

// Fills count characters from at with the characters of text up to a terminator;
// "*" fills the rest with "?". Returns the position after the characters read.
size_t ParsePart(std::string_view text, size_t pos, FcbName& fcb, size_t at, size_t count) {
  size_t filled = 0;
  while (pos < text.size() && !IsTerminator(text[pos])) {
    char c = text[pos++];
    if (c == '*') {
      for (; filled < count; ++filled) fcb[at + filled] = '?';
    } else if (filled < count) {
      fcb[at + filled++] = Upper(c);
    }
  }
  return pos;
}

// The DOS file name parse with its usual controls: leading separators skipped, the
// drive, name and extension left as they were where text gives none. drive is 0
// when text names none.
FcbName ParseFileName(std::string_view text, char* drive) {
  FcbName fcb;
  fcb.fill(' ');
  *drive = 0;
  size_t pos = 0;
  while (pos < text.size() && IsSeparator(text[pos])) ++pos;
  if (pos + 1 < text.size() && text[pos + 1] == ':') {
    *drive = Upper(text[pos]);
    pos += 2;
  }
  pos = ParsePart(text, pos, fcb, 0, 8);
  if (pos < text.size() && text[pos] == '.') ParsePart(text, pos + 1, fcb, 8, 3);
  return fcb;
}

// The directory entry in control block form; false for a name DOS could not hold.
bool EntryName(const std::string& name, FcbName* fcb) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) {
    return false;
  }
  fcb->fill(' ');
  for (size_t i = 0; i < base.size(); ++i) (*fcb)[i] = Upper(base[i]);
  for (size_t i = 0; i < ext.size(); ++i) (*fcb)[8 + i] = Upper(ext[i]);
  return true;
}

bool Matches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool DriveHas(char drive, const FcbName& pattern) {
  std::vector<std::string> names;
  if (!platform::DriveFileNames(drive, &names).ok()) return false;
  FcbName entry;
  for (const std::string& name : names) {
    if (EntryName(name, &entry) && Matches(pattern, entry)) return true;
  }
  return false;
}

void SetFirst(std::string& text, char letter) {
  if (text.empty()) {
    text.assign(1, letter);
  } else {
    text[0] = letter;
  }
}

}  // namespace

void GetDrive(std::string& text) {
  SetFirst(text, platform::CurrentDrive());
}

void SetDrive(std::string_view text) {
  if (!text.empty()) platform::SetCurrentDrive(text[0]);
}

void FindFileDrive(std::string& text) {
  char drive = 0;
  FcbName pattern = ParseFileName(text, &drive);
  std::string directory;
  bool usable = drive == 0 ||
                (drive >= 'A' && drive <= 'Z' && platform::DriveDirectory(drive, &directory).ok());
  char result = '?';
  if (usable && pattern[0] != ' ') {
    for (char d = 'C'; d <= 'Z' && result == '?'; ++d) {
      if (DriveHas(d, pattern)) result = d;
    }
  }
  SetFirst(text, result);
}

void ClearCommandTail() {
  Tail().clear();
}

void SetCommandTail(std::string_view text) {
  Tail() = std::string(text.substr(0, kTailLimit));
}

const std::string& PendingCommandTail() {
  return Tail();
}

}  // namespace toolkit
