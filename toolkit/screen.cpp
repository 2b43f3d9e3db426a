#include "toolkit/screen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/terminal/backend.h"
#include "platform/video/video.h"
#include "toolkit/toolkit_state.h"

namespace toolkit {
namespace {

using platform::kScreenCols;
using platform::kScreenRows;
using platform::kVideoBytes;
using platform::Video;

std::array<std::string, kSaveSlots>& SaveSlots() {
  return Toolkit().saved_blocks;
}

// Each header field of a screen block is a zero-based edge in 3 characters.
constexpr size_t kEdgeChars = 3;
static_assert(kBlockHeaderBytes == 4 * kEdgeChars);

// Where a rectangle with zero-based edges lies in the video buffer.
struct BlockPlace {
  int offset;
  int row_bytes;
  int rows;
};

BlockPlace PlaceOf(int top, int left, int bottom, int right) {
  // Edges are inclusive, hence the extra 2 bytes and the extra row: 4, 9, 6, 19 gives offset 4 x
  // 160 + 18 = 658, 22 bytes a row and 3 rows.
  return {std::max(top * kScreenRowBytes + left * 2, 0), (right - left) * 2 + 2, bottom - top + 1};
}

void PlaceCursor(int row, int col) {
  Video().cursor_row = row;
  Video().cursor_col = col;
}

// The BIOS scroll service with 0 lines: blanks a rectangle with one attribute.
void BlankRectangle(int top, int left, int bottom, int right, uint8_t attribute) {
  // Clipping to the screen keeps each offset inside the buffer, and edges that cross afterwards
  // leave the loops nothing to do.
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kScreenRows);
  right = std::min(right, kScreenCols);
  auto& bytes = Video().bytes;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      int offset = platform::VideoBuffer::Offset(row, col);
      bytes[offset] = ' ';
      bytes[offset + 1] = attribute;
    }
  }
}

}  // namespace

uint8_t ColorAttribute(Color colour) {
  static constexpr uint8_t kTable[10] = {0x02, 0x0F, 0x70, 0x01, 0x09,
                                         0x82, 0xF0, 0x81, 0x8A, 0x89};
  int low = static_cast<int>(colour) & 0xFF;
  return low < 10 ? kTable[low] : 0x00;
}

void SetColor(Color colour) {
  Toolkit().colour = ColorAttribute(colour);
}

uint8_t CurrentAttribute() {
  return Toolkit().colour;
}

void WriteText(int row, int col, std::string_view text) {
  PlaceCursor(row, col + static_cast<int>(text.size()));
  if (text.empty()) return;
  BlankRectangle(row, col, row, col + static_cast<int>(text.size()) - 1, Toolkit().colour);
  int offset = platform::VideoBuffer::Offset(row, col);
  auto& bytes = Video().bytes;
  for (char ch : text) {
    if (ch == '\x07') {
      platform::SoundBell();
      continue;
    }
    if (offset >= 0 && offset < kVideoBytes) bytes[offset] = static_cast<uint8_t>(ch);
    offset += 2;
  }
}

void WriteColor(int row, int col, std::string_view text, Color colour) {
  uint8_t remembered = Toolkit().colour;
  SetColor(colour);
  WriteText(row, col, text);
  Toolkit().colour = remembered;
}

void ClearBlock(int top, int left, int bottom, int right) {
  BlankRectangle(top, left, bottom, right, platform::kBlankAttribute);
}

void ClearToEnd(int row, int col) {
  ClearBlock(row, col, kScreenRows, kScreenCols);
}

void ClearRows(int row, int count) {
  ClearBlock(row, 1, std::min(row + count - 1, kScreenRows), kScreenCols);
}

void ClearSpan(int row, int col, int length) {
  ClearBlock(row, col, row, std::min(col + length - 1, kScreenCols));
}

void ClearRow(int row) {
  ClearBlock(row, 1, row, kScreenCols);
}

void SetCursorShape(int start_line, int end_line) {
  Video().cursor_start = start_line;
  Video().cursor_end = end_line;
}

void ReadScreenBlock(int offset, int row_bytes, int rows, std::string& buffer) {
  const auto& bytes = Video().bytes;
  size_t target = 0;
  for (int run = 0; run < rows; ++run) {
    for (int i = 0; i < row_bytes; ++i, ++target) {
      int source = offset + run * kScreenRowBytes + i;
      // A buffer shorter than the rectangle ends the copy early; positions outside the video
      // buffer are skipped but still use up their place in it.
      if (target >= buffer.size()) return;
      if (source >= 0 && source < kVideoBytes) buffer[target] = static_cast<char>(bytes[source]);
    }
  }
}

void WriteScreenBlock(int offset, int row_bytes, int rows, const std::string& buffer) {
  auto& bytes = Video().bytes;
  size_t source = 0;
  for (int run = 0; run < rows; ++run) {
    for (int i = 0; i < row_bytes; ++i, ++source) {
      int target = offset + run * kScreenRowBytes + i;
      if (source >= buffer.size()) return;
      if (target >= 0 && target < kVideoBytes) bytes[target] = static_cast<uint8_t>(buffer[source]);
    }
  }
}

void PrintAt(int row, int col, std::string_view text) {
  WriteText(row, col, text);
}

void PrintColor(int row, int col, std::string_view text, Color colour) {
  SetColor(colour);
  PrintAt(row, col, text);
}

int CenteredColumn(int length) {
  // Length 5 gives 40 - 2.5 + 0.5 = 38 and length 4 gives floor(38.5) = 38, so both start in the
  // same column.
  return static_cast<int>(std::floor(40.0 - static_cast<double>(length) / 2.0 + 0.5));
}

void PrintCentered(int row, std::string_view text, Color colour) {
  PrintColor(row, CenteredColumn(static_cast<int>(text.size())), text, colour);
}

void ScreenBlock(int& top, int& left, int& bottom, int& right, std::string& buffer) {
  if (top + left + bottom + right != 0) {
    --top;
    --left;
    --bottom;
    --right;
    BlockPlace place = PlaceOf(top, left, bottom, right);
    ReadScreenBlock(place.offset, place.row_bytes, place.rows, buffer);
    std::string header;
    for (int edge : {top, left, bottom, right}) {
      std::string number = std::to_string(edge);
      header +=
          std::string(number.size() < kEdgeChars ? kEdgeChars - number.size() : 0, ' ') + number;
    }
    size_t data = static_cast<size_t>(std::max(place.rows * place.row_bytes, 0));
    // The header goes in front and bytes the rectangle did not fill are cut off. Saving 5, 10, 7,
    // 20 stores 12 header characters and 3 x 22 = 66 bytes, 78 in all.
    buffer = header + buffer.substr(0, std::min(data, buffer.size()));
    return;
  }
  // A field beyond the end of the buffer reads as 0, so an empty buffer gives a one-cell block
  // without data and nothing is written.
  auto field = [&buffer](size_t at) {
    return at < buffer.size() ? std::atoi(buffer.substr(at, kEdgeChars).c_str()) : 0;
  };
  top = field(0);
  left = field(kEdgeChars);
  bottom = field(2 * kEdgeChars);
  right = field(3 * kEdgeChars);
  BlockPlace place = PlaceOf(top, left, bottom, right);
  WriteScreenBlock(
      place.offset, place.row_bytes, place.rows,
      buffer.size() > kBlockHeaderBytes ? buffer.substr(kBlockHeaderBytes) : std::string());
}

void SaveWindow(int slot, int top, int left, int bottom, int right) {
  if (slot < 0 || slot >= kSaveSlots) return;
  std::string& saved = SaveSlots()[slot];
  // ReadScreenBlock fills existing bytes only, so the slot needs its full size first; an earlier
  // save is lost here.
  saved.assign(kScreenBytes, ' ');
  ScreenBlock(top, left, bottom, right, saved);
}

void RestoreWindow(int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  // Four zeros select the restore in ScreenBlock, which leaves the slot unchanged, so the same
  // window can be restored again.
  int top = 0, left = 0, bottom = 0, right = 0;
  ScreenBlock(top, left, bottom, right, SaveSlots()[slot]);
}

}  // namespace toolkit
