// Breaking a message into the lines a screen has for it: at blanks, never inside a
// word unless one word is longer than a whole line. Used wherever a message of
// unknown length (a system's reason, a path, a configuration fault) is shown in a
// fixed number of lines: the message lines, the start-up refusals, fatal messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines of text, each at most width characters (width at least 4). A line
// feed in the text (CR LF or LF) always starts a new line. A text that fits in one
// line comes back unchanged, its blanks included; where a line is broken, the
// blanks at the break are dropped. When more than max_lines lines would be needed
// the last one kept ends in "..." to say that the text goes on.
std::vector<std::string> WrapText(std::string_view text, size_t width,
                                  size_t max_lines = static_cast<size_t>(-1));

}  // namespace platform
