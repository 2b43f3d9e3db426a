// Settings files: the A/R control file and the retail control file hold one value
// per line, not the comma-separated items of the other sequential files. A
// program reads such a file whole into its lines, changes the lines of the values
// it shows, and writes the file back whole, so that every line it does not know
// reaches the disk again exactly as it was read.
//
// Layout: lines ended by CR LF (a bare LF is read as a line end too), one value
// each. A text line's value is the whole line without its line end, commas and
// blanks included. An integer line is decimal digits with a leading "-" when
// negative; readers accept blanks around it. Two lines, the integer -1 and the text
// "Thank you, call again", are the bytes
//   2D 31 0D 0A "Thank you, call again" 0D 0A
// A last line without its line end is read as a line and written back with one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace data {

class SettingsFile {
 public:
  // Reads the file's lines; a missing file reads as no lines. Fails, with *file
  // unchanged, when the file is there but cannot be read, and when what is there is
  // no regular file (a directory in its place).
  static platform::Status Read(const std::string& path, SettingsFile* file);
  // Writes every line whole, through a temporary file that then takes the file's
  // place with its owner, group and mode (platform::ReplaceFile): a failed write
  // leaves the file as it was, and a file that may not be written is not replaced.
  // The caller holds the file's lock. Once written, no line counts as missing.
  platform::Status Write(const std::string& path);

  // The file's bytes, as Write puts them on disk.
  std::string Text() const;
  int line_count() const { return static_cast<int>(lines_.size()); }
  // Whether the file was there when read, and how many lines it had then: the lines
  // past them are the ones added since.
  bool found() const { return found_; }
  int lines_read() const { return lines_read_; }
  // True for a line the file ended before although it was there: a file cut short.
  // (A file that was not there at all misses nothing; it is new.)
  bool Missing(int n) const { return found_ && n > lines_read_; }
  // Line n, from 1; a line the file does not have is empty.
  const std::string& Line(int n) const;
  // Sets line n; the lines up to it that the file does not have are added empty.
  void SetLine(int n, std::string value);
  // Gives the file lines 1..n that it does not have yet; line k gets
  // missing_value(k). The lines it has are left as they are.
  void Complete(int n, const std::function<std::string(int line)>& missing_value);

 private:
  std::vector<std::string> lines_;
  bool found_ = false;
  int lines_read_ = 0;
};

// The value of an integer line: blanks around it, an optional sign, the digits up
// to the first character that is not one. A line that does not begin with a number
// (an empty one, a text) reads as 0; the value is held within the 16-bit range the
// settings were made for.
int IntegerValue(std::string_view line);
// Whether a line holds a value as the suite writes one, with blanks around it: an
// integer is an optional sign and digits ("-1", " 8"); a number may also hold one
// decimal point (" 2.50", "-.5"). What does not ("abc", "12x", "") reads as 0 or
// as far as it goes.
bool HoldsInteger(std::string_view line);
bool HoldsNumber(std::string_view line);
// The line of an integer value: "-1", "0", "5".
std::string IntegerLine(int value);

// Yes/no settings are integers: 0 is yes and shows "Y"; -1 is no and shows "N";
// any other value shows "Y". Storing an answer keeps 0 for "Y" and -1 for anything
// else.
constexpr int kYes = 0;
constexpr int kNo = -1;
std::string YesNoShown(int value);
int YesNoStored(std::string_view answer);

}  // namespace data
