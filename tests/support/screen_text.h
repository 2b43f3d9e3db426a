// Reading the headless screen in tests: text at a place, attribute of a cell.
#pragma once

#include <string>

namespace testing_support {

// length characters of row from col (1-based), as code page 437 bytes.
std::string ScreenAt(int row, int col, int length);
// The whole row with trailing blanks removed.
std::string ScreenRow(int row);
int AttrAt(int row, int col);

}  // namespace testing_support
