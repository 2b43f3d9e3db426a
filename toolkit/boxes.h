// Boxes and frames in code page 437 line-drawing characters: the box character
// table and its four line styles, frames that clear their inside, the pieces of
// inner dividers, and the framed one-field prompts.
//
// The table holds one character for each piece (BoxPiece) and starts with the
// double lines; SetBoxStyle loads a whole line style, SetBoxChar one piece. It is
// program-wide because the pieces are drawn one call at a time: a screen loads the
// style it needs before it draws.
//
// Every piece is written straight into the video buffer in the current colour; the
// cursor does not move. Frames blank their inside with attribute 02h.
#pragma once

#include <array>
#include <string_view>

#include "toolkit/field_editor.h"
#include "toolkit/screen.h"

namespace toolkit {

// The pieces of the box character table, by their indexes 1..11.
enum class BoxPiece {
  kBottomLeft = 1,
  kHorizontal = 2,
  kTopLeft = 3,
  kVertical = 4,
  kTopRight = 5,
  kBottomRight = 6,
  kLeftTee = 7,     // vertical line with a branch to the right
  kRightTee = 8,    // vertical line with a branch to the left
  kTopTee = 9,      // horizontal line with a branch downwards
  kBottomTee = 10,  // horizontal line with a branch upwards
  kCross = 11,
};
constexpr int kBoxPieceCount = 11;

// The box character table: the code page 437 character of each piece, at its index
// (0 unused).
using BoxPieces = std::array<int, kBoxPieceCount + 1>;
// The table a program starts with: the double-line style.
BoxPieces DefaultBoxPieces();

enum class LineStyle {
  kDouble = 0,
  kSingle = 1,
  kDoubleVertical = 2,    // double vertical, single horizontal lines
  kDoubleHorizontal = 3,  // single vertical, double horizontal lines
};

// The character code a line style has for a piece.
int BoxCharOf(LineStyle style, BoxPiece piece);
// Loads a line style into the table; a value outside the four leaves it unchanged.
void SetBoxStyle(LineStyle style);
// Sets one piece of the table to a character code.
void SetBoxChar(int code, BoxPiece piece);
// The character code the table holds for a piece.
int BoxChar(BoxPiece piece);

// A frame's top corners: plain corners, or tees so that it hangs under a frame
// drawn above it that shares its top row.
enum class FrameTop { kCorners = 0, kJoined = 1 };

// Blanks the rectangle and outlines it in the current colour.
void BoxFrame(int top, int left, int bottom, int right, FrameTop frame_top);
// BoxFrame in the given colour, normal unless told otherwise; the colour stays
// current.
void DrawFrame(int top, int left, int bottom, int right, FrameTop frame_top,
               Color colour = Color::kNormal);

enum class Corner { kBottomLeft = 1, kTopLeft = 2, kTopRight = 3, kBottomRight = 4 };
// The cross at row/col.
void PutBoxCross(int row, int col);
void PutBoxCorner(int row, int col, Corner corner);

// Which pieces a divider draws along its length. The start tee is the top tee of
// a vertical divider and the left tee of a horizontal one; the end tee the bottom
// tee and the right tee.
enum class DividerKind {
  kEndTee = 1,           // the end tee alone, at row/col
  kLine = 2,             // length lines
  kLineAndEndTee = 3,    // lines, the last cell an end tee
  kStartTee = 4,         // the start tee alone, at row/col
  kBothTees = 5,         // the start tee and, at the last cell, the end tee
  kStartTeeAndLine = 6,  // the start tee, then lines
  kStartTeeLineEndTee = 7,
};
// Vertical pieces from row/col downwards.
void DrawVDivider(int row, int col, int length, DividerKind kind);
// Horizontal pieces from row/col to the right.
void DrawHDivider(int row, int col, int length, DividerKind kind);

// A double frame in normal colour around " prompt " (in reverse) and one input
// field after it, on rows row - 1 .. row + 1 from column col - 1.
Entry AskBox(std::string_view prompt, int row, int col, std::string_view type, int length,
             int decimals, const FieldOptions& options = {});
// The prompt in bright at row 25, column 2, and the input field after it.
Entry AskStatusLine(std::string_view prompt, std::string_view type, int length, int decimals,
                    const FieldOptions& options = {});

}  // namespace toolkit
