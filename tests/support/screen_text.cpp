/*
 * Reads text and attributes back from the screen that platform::Video() gives at the moment of the
 * call, so a test calls these after the program has drawn. Rows and columns count from 1, hence
 * the col - 1 in each substr. ShownRows and WrappedRows both end in JoinedRows, so that what the
 * screen shows and what the wrap lays out can be compared as two plain strings.
 */
#include "tests/support/screen_text.h"

#include <vector>

#include "platform/video/text_wrap.h"
#include "platform/video/video.h"

namespace testing_support {

std::string ScreenAt(int row, int col, int length) {
  return platform::Video().RowText(row).substr(col - 1, length);
}

std::string ScreenRow(int row) {
  std::string text = platform::Video().RowText(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ScreenLines(int first, int last, int col) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line = platform::Video().RowText(row).substr(col - 1);
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    line = line.substr(start, line.find_last_not_of(' ') + 1 - start);
    text += (text.empty() ? "" : " ") + line;
  }
  return text;
}

namespace {

std::string WithoutOuterBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  return std::string(text.substr(start, text.find_last_not_of(' ') + 1 - start));
}

std::string JoinedRows(const std::vector<std::string>& rows) {
  // Blank rows in the middle keep their place: the rows "a", "", "b", "" give "a||b".
  size_t count = rows.size();
  while (count > 0 && rows[count - 1].empty()) --count;
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i == 0 ? "" : "|") + rows[i];
  return text;
}

}  // namespace

std::string ShownRows(int first, int last, int col) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) {
    rows.push_back(WithoutOuterBlanks(platform::Video().RowText(row).substr(col - 1)));
  }
  return JoinedRows(rows);
}

std::string WrappedRows(std::string_view message, size_t width, int rows) {
  std::vector<std::string> lines;
  for (const std::string& line : platform::WrapText(message, width, rows)) {
    lines.push_back(WithoutOuterBlanks(line));
  }
  return JoinedRows(lines);
}

bool RowsShowMessageStart(int first, int last, std::string_view text) {
  constexpr size_t kWidth = 80;
  constexpr std::string_view kGoesOn = "...";
  // Where the message goes on past text, the wrap breaks the rows before text's
  // last line just as it breaks text alone: each break looks only one row ahead.
  std::vector<std::string> lines = platform::WrapText(text, kWidth);
  for (int row = first; row <= last && static_cast<size_t>(row - first) < lines.size(); ++row) {
    const std::string& line = lines[row - first];
    std::string shown = ScreenRow(row);
    if (row == last && shown.ends_with(kGoesOn)) {
      shown.resize(shown.size() - kGoesOn.size());
      // Once the dots are off, either side may be the longer: for the line "Cannot open", both
      // "Cannot..." and "Cannot open file..." on the screen pass.
      if (!line.starts_with(shown) && !shown.starts_with(line)) return false;
    } else if (static_cast<size_t>(row - first) + 1 < lines.size() ? shown != line
                                                                   : !shown.starts_with(line)) {
      return false;
    }
  }
  return true;
}

int AttrAt(int row, int col) {
  return platform::Video().AttrAt(row, col);
}

}  // namespace testing_support
