// The text screen exactly as the suite's screen code addresses it: 80 x 25 cells
// of a code page 437 character byte followed by an attribute byte, 4000 bytes in
// all, with the cursor position and shape kept beside it. Every screen routine
// writes here; a backend (terminal or headless) shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kVideoBytes = kScreenRows * kScreenCols * 2;
constexpr uint8_t kBlankAttribute = 0x02;

struct VideoBuffer {
  std::array<uint8_t, kVideoBytes> bytes;
  int cursor_row = 1;  // 1-based, as the suite counts
  int cursor_col = 1;
  int cursor_start = 12;  // scan lines of the cursor shape
  int cursor_end = 13;

  VideoBuffer() { Clear(); }
  // Blanks every cell with the fill attribute of the suite's clears.
  void Clear();
  // Cursor shapes the suite uses to hide the cursor start at scan line 14 or set bit 5.
  bool CursorVisible() const { return cursor_start < 14 && (cursor_start & 0x20) == 0; }

  uint8_t CharAt(int row, int col) const { return bytes[Offset(row, col)]; }
  uint8_t AttrAt(int row, int col) const { return bytes[Offset(row, col) + 1]; }
  // Characters of one row (1-based), raw code page 437 bytes.
  std::string RowText(int row) const;
  static int Offset(int row, int col) { return (row - 1) * kScreenCols * 2 + (col - 1) * 2; }
};

// The video buffer of the display in use (kept with the display, platform/terminal/backend.h).
VideoBuffer& Video();

}  // namespace platform
