// Boxes and frames in code page 437 line-drawing characters: the box character
// table and its four line styles, frames that clear their inside, the pieces of
// inner dividers, and the framed one-field prompts.
//
// Box character table, indexes 1..11:
//   1 bottom-left corner   2 horizontal line   3 top-left corner   4 vertical line
//   5 top-right corner     6 bottom-right corner
//   7 left tee (branch to the right)   8 right tee (branch to the left)
//   9 top tee (branch downwards)      10 bottom tee (branch upwards)   11 cross
//
// Line styles: 0 double, 1 single, 2 double vertical with single horizontal lines,
// 3 single vertical with double horizontal lines. Style numbers 4..7 and 8..11 give
// the same lines as 0..3 (the grid windows use them for their colour schemes). The
// table holds style 0 until a style is loaded.
//
// Every piece is written straight into the video buffer in the current colour; the
// cursor does not move. Frames blank their inside with attribute 02h.
#pragma once

#include <string_view>

namespace toolkit {

// Loads a line style into the table; a number outside 0..11 leaves it unchanged.
void SetBoxStyle(int style);
// Sets entry index (1..11) of the table to a character code.
void SetBoxChar(int code, int index);
// The character code of entry index (1..11) of the table.
int BoxChar(int index);

// Blanks the rectangle and outlines it. A joined frame (joined not 0) has tees in its
// top corners, so it hangs under a frame drawn above it that shares its top row.
void BoxFrame(int top, int left, int bottom, int right, int joined);
// BoxFrame in normal colour, or in the caller's colour when the caller set
// NormalStyle false just before; NormalStyle is true again afterwards.
void DrawFrame(int top, int left, int bottom, int right, int joined);

// Entry 11 (cross) at row/col.
void PutBoxCross(int row, int col);
// Entry 1 (kind 1), 3 (kind 2), 5 (kind 3) or 6 (any other kind) at row/col.
void PutBoxCorner(int row, int col, int kind);
// Vertical pieces from row/col downwards. Kinds: 1 bottom tee at row; 2 vertical
// lines on length rows; 3 vertical lines ending in a bottom tee; 4 top tee at row;
// 5 top tee at row and bottom tee at the last row; 6 top tee then vertical lines;
// any other: top tee, vertical lines, bottom tee.
void DrawVDivider(int row, int col, int length, int kind);
// Horizontal pieces from row/col to the right, kinds as DrawVDivider with right tee
// for bottom tee, left tee for top tee and horizontal lines for vertical ones.
void DrawHDivider(int row, int col, int length, int kind);

// A double frame around " prompt " (in reverse) and one input field after it, on
// rows row - 1 .. row + 1 from column col - 1. The answer is in EntryText.
void AskBox(std::string_view prompt, int row, int col, std::string_view type, int length,
            int decimals);
// The prompt in bright at row 25, column 2, and the input field after it.
void AskStatusLine(std::string_view prompt, std::string_view type, int length, int decimals);

}  // namespace toolkit
