// Screen output primitives: text written straight into the video buffer in one
// current colour, blanked rectangles, the cursor shape, and rectangles of the
// screen saved as text and put back. Rows and columns are 1-based on 80 x 25.
//
// Every clear fills with attribute 02h whatever the current colour is. Nothing
// here reports an error; coordinates are not checked beyond keeping writes inside
// the video buffer (text that runs past column 80 goes on in the next row).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// Colour numbers of the suite: 0 normal (02h), 1 bright (0Fh), 2 reverse (70h),
// 3 hint band (01h), 4 09h, 5 82h, 6 F0h, 7 81h, 8 8Ah, 9 89h; any other 00h.
uint8_t ColorAttribute(int colour);
void SetColor(int colour);
uint8_t CurrentAttribute();

// Writes text at row/col in the current colour and leaves the cursor just after it.
// A bell character (07h) sounds the bell and takes no cell.
void WriteText(int row, int col, std::string_view text);
// As WriteText in the given colour; the current colour is unchanged afterwards.
void WriteColor(int row, int col, std::string_view text, int colour);

void ClearBlock(int top, int left, int bottom, int right);
void ClearToEnd(int row, int col);
void ClearRows(int row, int count);
void ClearSpan(int row, int col, int length);
void ClearRow(int row);
void SetCursorShape(int start_line, int end_line);

// Copies rows runs of row_bytes bytes between the video buffer (from byte offset,
// 160 bytes a run) and the existing bytes of buffer, which is never resized.
void ReadScreenBlock(int offset, int row_bytes, int rows, std::string& buffer);
void WriteScreenBlock(int offset, int row_bytes, int rows, const std::string& buffer);

void PrintAt(int row, int col, std::string_view text);
// Sets the colour, then writes; the colour stays current.
void PrintColor(int row, int col, std::string_view text, int colour);
// The column that centres a text of that length: 40 - length / 2, a half column
// rounded up.
int CenteredColumn(int length);
// PrintColor at CenteredColumn of the text's length.
void PrintCentered(int row, std::string_view text, int colour);

// Saved form of a rectangle: a 12-character header of the four zero-based edges
// (top, left, bottom, right), each right-aligned in 3 characters, then the cells
// row by row, character and attribute bytes. Saves when any edge is non-zero (the
// edges become zero-based), restores the block in buffer when all four are zero
// (the edges are read back from its header).
void ScreenBlock(int& top, int& left, int& bottom, int& right, std::string& buffer);
// Save slots 0..10.
void SaveWindow(int slot, int top, int left, int bottom, int right);
void RestoreWindow(int slot);

}  // namespace toolkit
