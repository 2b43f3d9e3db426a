#include "toolkit/boxes.h"

#include <array>
#include <string>

#include "platform/video.h"
#include "toolkit/field_editor.h"
#include "toolkit/screen.h"

namespace toolkit {
namespace {

constexpr int kStyleCount = 4;
constexpr int kEntries = 11;

// Codes of entries 1..11 for each line style (code page 437).
constexpr std::array<std::array<int, kEntries>, kStyleCount> kStyles = {{
    {200, 205, 201, 186, 187, 188, 204, 185, 203, 202, 206},
    {192, 196, 218, 179, 191, 217, 195, 180, 194, 193, 197},
    {211, 196, 214, 186, 183, 189, 199, 182, 210, 208, 215},
    {212, 205, 213, 179, 184, 190, 198, 181, 209, 207, 216},
}};

std::array<int, kEntries + 1>& Table() {
  static std::array<int, kEntries + 1> table = [] {
    std::array<int, kEntries + 1> initial{};
    for (int i = 1; i <= kEntries; ++i) initial[i] = kStyles[0][i - 1];
    return initial;
  }();
  return table;
}

// One piece: character and current colour into the cell, the cursor left alone.
void Put(int row, int col, int index) {
  if (row < 1 || row > platform::kScreenRows || col < 1 || col > platform::kScreenCols) return;
  int offset = platform::VideoBuffer::Offset(row, col);
  platform::Video().bytes[offset] = static_cast<uint8_t>(Table()[index]);
  platform::Video().bytes[offset + 1] = CurrentAttribute();
}

// The pieces of a divider: a start piece, the line, an end piece. kind selects
// which of them are drawn; along(i) is the cell i steps from the start.
template <typename Along>
void Divider(int length, int kind, int line, int start_tee, int end_tee, Along along) {
  switch (kind) {
    case 1:
      along(0, end_tee);
      break;
    case 2:
      for (int i = 0; i < length; ++i) along(i, line);
      break;
    case 3:
      for (int i = 0; i < length - 1; ++i) along(i, line);
      along(length - 1, end_tee);
      break;
    case 4:
      along(0, start_tee);
      break;
    case 5:
      along(0, start_tee);
      along(length - 1, end_tee);
      break;
    case 6:
      along(0, start_tee);
      for (int i = 1; i < length; ++i) along(i, line);
      break;
    default:
      along(0, start_tee);
      for (int i = 1; i < length - 1; ++i) along(i, line);
      along(length - 1, end_tee);
      break;
  }
}

}  // namespace

void SetBoxStyle(int style) {
  if (style < 0 || style > 11) return;
  int k = style % kStyleCount;
  for (int i = 1; i <= kEntries; ++i) Table()[i] = kStyles[k][i - 1];
}

void SetBoxChar(int code, int index) {
  if (index >= 1 && index <= kEntries) Table()[index] = code & 0xFF;
}

int BoxChar(int index) {
  return index >= 1 && index <= kEntries ? Table()[index] : 0;
}

void BoxFrame(int top, int left, int bottom, int right, int joined) {
  ClearBlock(top, left, bottom, right);
  Put(top, left, joined != 0 ? 7 : 3);
  for (int col = left + 1; col < right; ++col) Put(top, col, 2);
  Put(top, right, joined != 0 ? 8 : 5);
  for (int row = top + 1; row < bottom; ++row) {
    Put(row, left, 4);
    Put(row, right, 4);
  }
  Put(bottom, left, 1);
  for (int col = left + 1; col < right; ++col) Put(bottom, col, 2);
  Put(bottom, right, 6);
}

void DrawFrame(int top, int left, int bottom, int right, int joined) {
  if (NormalStyle) SetColor(0);
  BoxFrame(top, left, bottom, right, joined);
  NormalStyle = true;
}

void PutBoxCross(int row, int col) {
  Put(row, col, 11);
}

void PutBoxCorner(int row, int col, int kind) {
  Put(row, col, kind == 1 ? 1 : kind == 2 ? 3 : kind == 3 ? 5 : 6);
}

void DrawVDivider(int row, int col, int length, int kind) {
  Divider(length, kind, 4, 9, 10, [&](int i, int index) { Put(row + i, col, index); });
}

void DrawHDivider(int row, int col, int length, int kind) {
  Divider(length, kind, 2, 7, 8, [&](int i, int index) { Put(row, col + i, index); });
}

void AskBox(std::string_view prompt, int row, int col, std::string_view type, int length,
            int decimals) {
  std::string p = " " + std::string(prompt) + " ";
  int width = static_cast<int>(p.size());
  int right = col + length + width + 4;
  SetBoxStyle(0);
  DrawFrame(row - 1, col - 1, row + 1, right, 0);
  PrintColor(row, col, p, 2);
  InputField(col + width + 2, row, type, length, decimals);
}

void AskStatusLine(std::string_view prompt, std::string_view type, int length, int decimals) {
  ClearBlock(25, 2, 25, 78);
  PrintColor(25, 2, prompt, 1);
  InputField(static_cast<int>(prompt.size()) + 3, 25, type, length, decimals);
}

}  // namespace toolkit
