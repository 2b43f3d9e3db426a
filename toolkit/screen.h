// Screen output primitives: text written straight into the video buffer in one
// current colour, blanked rectangles, the cursor shape, and rectangles of the
// screen saved as text and put back. Rows and columns are 1-based on 80 x 25.
//
// The current colour and the save slots are program-wide, as the screen is: a
// colour set by one routine is the colour the next one writes in. Every clear
// fills with attribute 02h whatever the current colour is. Nothing here reports
// an error; coordinates are not checked beyond keeping writes inside
// the video buffer (text that runs past column 80 goes on in the next row).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video/video.h"

namespace toolkit {

// The suite's colours, by their numbers in the colour table (the attribute byte
// each stands for).
enum class Color {
  kNormal = 0,               // 02h: normal text, and the fill of every clear
  kBright = 1,               // 0Fh: entry fields, status text
  kReverse = 2,              // 70h: bars, titles, prompts
  kHint = 3,                 // 01h: the hint band
  kBrightBlue = 4,           // 09h
  kBlinkingGreen = 5,        // 82h
  kBlinkingReverse = 6,      // F0h
  kBlinkingBlue = 7,         // 81h
  kBlinkingBrightGreen = 8,  // 8Ah: the problem lines of the capacity check
  kBlinkingBrightBlue = 9,   // 89h
};

// The attribute byte of a colour; only the low byte of its number counts, and a
// number outside the table gives 00h.
uint8_t ColorAttribute(Color colour);
void SetColor(Color colour);
uint8_t CurrentAttribute();

// Cursor shapes, as scan lines: the normal underline, and a start line from which
// no cursor shows.
constexpr int kCursorTopLine = 12;
constexpr int kCursorBottomLine = 13;
constexpr int kCursorHiddenLine = 14;

// Writes text at row/col in the current colour and leaves the cursor just after it.
// A bell character (07h) sounds the bell and takes no cell.
void WriteText(int row, int col, std::string_view text);
// As WriteText in the given colour; the current colour is unchanged afterwards.
void WriteColor(int row, int col, std::string_view text, Color colour);

void ClearBlock(int top, int left, int bottom, int right);
void ClearToEnd(int row, int col);
void ClearRows(int row, int count);
void ClearSpan(int row, int col, int length);
void ClearRow(int row);
void SetCursorShape(int start_line, int end_line);

// Bytes of one screen row in the video buffer, and of the whole screen.
constexpr int kScreenRowBytes = platform::kScreenCols * 2;  // 160
constexpr int kScreenBytes = platform::kVideoBytes;         // 4000

// Copies rows runs of row_bytes bytes between the video buffer (from byte offset,
// kScreenRowBytes a run) and the existing bytes of buffer, which is never resized.
void ReadScreenBlock(int offset, int row_bytes, int rows, std::string& buffer);
void WriteScreenBlock(int offset, int row_bytes, int rows, const std::string& buffer);

void PrintAt(int row, int col, std::string_view text);
// Sets the colour, then writes; the colour stays current.
void PrintColor(int row, int col, std::string_view text, Color colour);
// The column that centres a text of that length: 40 - length / 2, a half column
// rounded up.
int CenteredColumn(int length);
// PrintColor at CenteredColumn of the text's length.
void PrintCentered(int row, std::string_view text, Color colour);

// Saved form of a rectangle (a screen block):
//   bytes 0..11   header: the four zero-based edges top, left, bottom, right, each
//                 in decimal right-aligned with blanks in 3 characters
//   bytes 12..    the cells row by row from the top, (right - left + 1) x 2 bytes a
//                 row: character, attribute, character, attribute ...
// Saves when any edge is non-zero (the edges become zero-based; buffer must
// already hold the cells' bytes), restores the block in buffer when all four are
// zero (the edges are read back from its header).
constexpr int kBlockHeaderBytes = 12;
void ScreenBlock(int& top, int& left, int& bottom, int& right, std::string& buffer);
// Save slots 0 .. kSaveSlots - 1, each room for a whole screen.
constexpr int kSaveSlots = 11;
void SaveWindow(int slot, int top, int left, int bottom, int right);
void RestoreWindow(int slot);

}  // namespace toolkit
