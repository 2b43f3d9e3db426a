#include "tests/support/screen_text.h"

#include "platform/video.h"

namespace testing_support {

std::string ScreenAt(int row, int col, int length) {
  return platform::Video().RowText(row).substr(col - 1, length);
}

std::string ScreenRow(int row) {
  std::string text = platform::Video().RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int AttrAt(int row, int col) {
  return platform::Video().AttrAt(row, col);
}

}  // namespace testing_support
