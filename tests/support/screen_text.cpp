/*
 * Reads text and attributes back from platform::Video(), turning 1-based columns into string
 * offsets.
 */
#include "tests/support/screen_text.h"

#include "platform/video.h"

namespace testing_support {

std::string ScreenAt(int row, int col, int length) {
  return platform::Video().RowText(row).substr(col - 1, length);
}

std::string ScreenRow(int row) {
  std::string text = platform::Video().RowText(row);
  // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ScreenLines(int first, int last, int col) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line = platform::Video().RowText(row).substr(col - 1);
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    // For "  ab  " start is 2 and the last letter is at 3, so 3 + 1 - 2 = 2 characters are kept.
    line = line.substr(start, line.find_last_not_of(' ') + 1 - start);
    text += (text.empty() ? "" : " ") + line;
  }
  return text;
}

int AttrAt(int row, int col) {
  return platform::Video().AttrAt(row, col);
}

}  // namespace testing_support
