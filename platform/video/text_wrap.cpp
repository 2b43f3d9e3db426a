/*
 * Splits a text at its line feeds, then breaks each paragraph at blanks with a helper that eats
 * the text from the front. The limit on lines is applied last, by cutting the list and wrapping
 * its final line again to make room for the marker.
 */
#include "platform/video/text_wrap.h"

namespace platform {
namespace {

constexpr std::string_view kGoesOn = "...";

// Appends the lines of one paragraph (no line feed in it).
void WrapParagraph(std::string_view text, size_t width, std::vector<std::string>* lines) {
  while (text.size() > width) {
    // The last blank that leaves the line no longer than width.
    size_t end = text.rfind(' ', width);
    while (end != std::string_view::npos && end > 0 && text[end - 1] == ' ') --end;
    size_t next = end;
    if (end == std::string_view::npos || end == 0) {
      end = next = width;  // one word longer than the line
    } else {
      while (next < text.size() && text[next] == ' ') ++next;
    }
    lines->emplace_back(text.substr(0, end));
    text.remove_prefix(next);
  }
  if (!text.empty() || lines->empty()) lines->emplace_back(text);
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, size_t width, size_t max_lines) {
  std::vector<std::string> lines;
  for (;;) {
    size_t feed = text.find('\n');
    std::string_view paragraph = text.substr(0, feed);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    // A fresh list for each paragraph: WrapParagraph adds an empty line only to an empty list, so
    // sharing lines would lose the blank lines between paragraphs.
    std::vector<std::string> own;
    WrapParagraph(paragraph, width, &own);
    lines.insert(lines.end(), own.begin(), own.end());
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  if (lines.size() > max_lines && max_lines > 0) {
    lines.resize(max_lines);
    std::string& last = lines.back();
    // With width 10, a last line of 9 characters is wrapped again at 7 and its first part kept.
    if (last.size() + kGoesOn.size() > width) {
      std::vector<std::string> shorter;
      WrapParagraph(last, width - kGoesOn.size(), &shorter);
      last = shorter.front();
    }
    last += kGoesOn;
  }
  return lines;
}

}  // namespace platform
