// Reading the headless screen in tests: text at a place, attribute of a cell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// length characters of row from col (1-based), as code page 437 bytes.
std::string ScreenAt(int row, int col, int length);
// The whole row with trailing blanks removed.
std::string ScreenRow(int row);
int AttrAt(int row, int col);
// The text of rows first..last from col, each row without its outer blanks, the
// rows that hold any joined by one blank: a message broken into lines reads back
// whole, and a word broken in two does not.
std::string ScreenLines(int first, int last, int col);
// Rows first..last from col, each without its outer blanks, joined by "|"; the
// blank rows at the end are left out.
std::string ShownRows(int first, int last, int col);
// The lines of message as the wrap lays it out in at most rows lines of width
// (platform/video/text_wrap.h), in the form ShownRows gives: what the rows of a message
// of that place show, whatever the length of the paths in it.
std::string WrappedRows(std::string_view message, size_t width, int rows);
// Whether rows first..last, where a message was wrapped into full rows
// (platform/video/text_wrap.h), show a message that begins with text: each row as the
// wrap lays text out, the row after its end going on with the rest of the message,
// and where the message was longer than the rows, as much of text as they hold
// before the "..." that cuts it short.
bool RowsShowMessageStart(int first, int last, std::string_view text);

}  // namespace testing_support
