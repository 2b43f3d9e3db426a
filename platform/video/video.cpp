/*
 * Blanks the buffer cell by cell and copies out a row's character bytes, stepping over the
 * attributes between them.
 */
#include "platform/video/video.h"

namespace platform {

void VideoBuffer::Clear() {
  for (int i = 0; i < kVideoBytes; i += 2) {
    bytes[i] = ' ';
    bytes[i + 1] = kBlankAttribute;
  }
}

std::string VideoBuffer::RowText(int row) const {
  std::string text(kScreenCols, ' ');
  for (int col = 1; col <= kScreenCols; ++col) text[col - 1] = static_cast<char>(CharAt(row, col));
  return text;
}

}  // namespace platform
