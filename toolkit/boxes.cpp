/*
 * Draws frames, dividers and single line pieces by writing character and attribute bytes into the
 * screen buffer, and asks for one field beside a prompt. Box pieces reach the screen through Put,
 * which looks each one up in the shared table at that moment, so a style change affects later
 * drawing and leaves what is already shown alone. Vertical and horizontal dividers share one
 * template and differ only in how a distance becomes a row or a column. The two prompts draw their
 * surroundings first, then hand control to InputField and return its Entry.
 */
#include "toolkit/boxes.h"

#include <array>
#include <string>

#include "platform/video/video.h"
#include "toolkit/field_editor.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_state.h"

namespace toolkit {
namespace {

// Must equal the number of LineStyle values, because a style cast to int is checked against it
// before it selects a row of kStyles.
constexpr int kStyleCount = 4;
constexpr int kPieces = kBoxPieceCount;

// Codes of pieces 1..11 for each line style (code page 437).
constexpr std::array<std::array<int, kPieces>, kStyleCount> kStyles = {{
    {200, 205, 201, 186, 187, 188, 204, 185, 203, 202, 206},
    {192, 196, 218, 179, 191, 217, 195, 180, 194, 193, 197},
    {211, 196, 214, 186, 183, 189, 199, 182, 210, 208, 215},
    {212, 205, 213, 179, 184, 190, 198, 181, 209, 207, 216},
}};

int Index(BoxPiece piece) {
  return static_cast<int>(piece);
}

bool IsPiece(BoxPiece piece) {
  return Index(piece) >= 1 && Index(piece) <= kPieces;
}

BoxPieces& Table() {
  return Toolkit().box_pieces;
}

// One piece: character and current colour into the cell, the cursor left alone.
void Put(int row, int col, BoxPiece piece) {
  // Clips cell by cell, so a frame that runs past the screen edge still draws the part that fits.
  if (row < 1 || row > platform::kScreenRows || col < 1 || col > platform::kScreenCols) return;
  int offset = platform::VideoBuffer::Offset(row, col);
  platform::Video().bytes[offset] = static_cast<uint8_t>(Table()[Index(piece)]);
  platform::Video().bytes[offset + 1] = CurrentAttribute();
}

// The pieces of a divider: a start tee, the line, an end tee, as kind selects
// them; along(i, piece) puts a piece i cells from the start.
template <typename Along>
void Divider(int length, DividerKind kind, BoxPiece line, BoxPiece start_tee, BoxPiece end_tee,
             Along along) {
  switch (kind) {
    case DividerKind::kEndTee:
      along(0, end_tee);
      break;
    case DividerKind::kLine:
      for (int i = 0; i < length; ++i) along(i, line);
      break;
    case DividerKind::kLineAndEndTee:
      // With length 5 the lines fill cells 0 to 3 and the tee lands on cell 4.
      for (int i = 0; i < length - 1; ++i) along(i, line);
      along(length - 1, end_tee);
      break;
    case DividerKind::kStartTee:
      along(0, start_tee);
      break;
    case DividerKind::kBothTees:
      along(0, start_tee);
      // With length 1 both tees fall on cell 0, and the end tee stays because it is written last.
      along(length - 1, end_tee);
      break;
    case DividerKind::kStartTeeAndLine:
      along(0, start_tee);
      for (int i = 1; i < length; ++i) along(i, line);
      break;
    // Takes kStartTeeLineEndTee and any value outside the enum; length 5 gives a tee at 0, lines
    // at 1 to 3 and a tee at 4.
    default:
      along(0, start_tee);
      for (int i = 1; i < length - 1; ++i) along(i, line);
      along(length - 1, end_tee);
      break;
  }
}

}  // namespace

BoxPieces DefaultBoxPieces() {
  BoxPieces pieces{};
  // Rows of kStyles count from 0 and pieces from 1, hence i - 1; slot 0 keeps the zero from the
  // initialisation.
  for (int i = 1; i <= kPieces; ++i) pieces[i] = kStyles[0][i - 1];
  return pieces;
}

int BoxCharOf(LineStyle style, BoxPiece piece) {
  int k = static_cast<int>(style);
  // An unknown style or piece gives 0. The single style with the top left piece (3) reads
  // kStyles[1][2], which is 218.
  if (k < 0 || k >= kStyleCount || !IsPiece(piece)) return 0;
  return kStyles[k][Index(piece) - 1];
}

void SetBoxStyle(LineStyle style) {
  int k = static_cast<int>(style);
  if (k < 0 || k >= kStyleCount) return;
  // Replaces all eleven pieces, so characters set earlier with SetBoxChar are lost.
  for (int i = 1; i <= kPieces; ++i) Table()[i] = kStyles[k][i - 1];
}

void SetBoxChar(int code, BoxPiece piece) {
  // Keeps the low byte only, since a screen cell has one byte for its character: 321 is stored as
  // 65.
  if (IsPiece(piece)) Table()[Index(piece)] = code & 0xFF;
}

int BoxChar(BoxPiece piece) {
  return IsPiece(piece) ? Table()[Index(piece)] : 0;
}

void BoxFrame(int top, int left, int bottom, int right, FrameTop frame_top) {
  bool joined = frame_top == FrameTop::kJoined;
  // Clearing comes first because the rectangle includes the border cells; done last, it would wipe
  // the outline.
  ClearBlock(top, left, bottom, right);
  Put(top, left, joined ? BoxPiece::kLeftTee : BoxPiece::kTopLeft);
  for (int col = left + 1; col < right; ++col) Put(top, col, BoxPiece::kHorizontal);
  Put(top, right, joined ? BoxPiece::kRightTee : BoxPiece::kTopRight);
  for (int row = top + 1; row < bottom; ++row) {
    Put(row, left, BoxPiece::kVertical);
    Put(row, right, BoxPiece::kVertical);
  }
  Put(bottom, left, BoxPiece::kBottomLeft);
  for (int col = left + 1; col < right; ++col) Put(bottom, col, BoxPiece::kHorizontal);
  Put(bottom, right, BoxPiece::kBottomRight);
}

void DrawFrame(int top, int left, int bottom, int right, FrameTop frame_top, Color colour) {
  // Must precede BoxFrame, whose pieces take the attribute that is current when they are written.
  SetColor(colour);
  BoxFrame(top, left, bottom, right, frame_top);
}

void PutBoxCross(int row, int col) {
  Put(row, col, BoxPiece::kCross);
}

void PutBoxCorner(int row, int col, Corner corner) {
  switch (corner) {
    case Corner::kBottomLeft:
      Put(row, col, BoxPiece::kBottomLeft);
      break;
    case Corner::kTopLeft:
      Put(row, col, BoxPiece::kTopLeft);
      break;
    case Corner::kTopRight:
      Put(row, col, BoxPiece::kTopRight);
      break;
    default:
      Put(row, col, BoxPiece::kBottomRight);
      break;
  }
}

void DrawVDivider(int row, int col, int length, DividerKind kind) {
  Divider(length, kind, BoxPiece::kVertical, BoxPiece::kTopTee, BoxPiece::kBottomTee,
          [&](int i, BoxPiece piece) { Put(row + i, col, piece); });
}

void DrawHDivider(int row, int col, int length, DividerKind kind) {
  Divider(length, kind, BoxPiece::kHorizontal, BoxPiece::kLeftTee, BoxPiece::kRightTee,
          [&](int i, BoxPiece piece) { Put(row, col + i, piece); });
}

Entry AskBox(std::string_view prompt, int row, int col, std::string_view type, int length,
             int decimals, const FieldOptions& options) {
  std::string p = " " + std::string(prompt) + " ";
  int width = static_cast<int>(p.size());
  // For col 10, prompt "Name" and length 8, width is 6 with its two blanks: the field starts at
  // column 18, its eight cells end at 25, and the right border stands at 28.
  int right = col + length + width + 4;
  // The double style stays loaded after the prompt returns, so a caller that draws in another
  // style must load it again.
  SetBoxStyle(LineStyle::kDouble);
  DrawFrame(row - 1, col - 1, row + 1, right, FrameTop::kCorners);
  PrintColor(row, col, p, Color::kReverse);
  return InputField(col + width + 2, row, type, length, decimals, options);
}

Entry AskStatusLine(std::string_view prompt, std::string_view type, int length, int decimals,
                    const FieldOptions& options) {
  ClearBlock(25, 2, 25, 78);
  PrintColor(25, 2, prompt, Color::kBright);
  // The prompt starts at column 2, so size + 3 leaves one blank: a prompt of 5 characters fills
  // columns 2 to 6 and the field starts at 8.
  return InputField(static_cast<int>(prompt.size()) + 3, 25, type, length, decimals, options);
}

}  // namespace toolkit
