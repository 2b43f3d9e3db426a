/*
 * Runs each byte through a three-state escape parser and stores what is left as character and
 * attribute pairs at the cursor. Parser state and attributes stay in the display's ConsoleState
 * between calls, so a sequence split over two writes still completes.
 */
#include "platform/terminal/console.h"

#include <cstring>
#include <string>

#include "platform/terminal/backend.h"
#include "platform/video/video.h"

namespace platform {
namespace {

constexpr uint8_t kConsoleNormal = 0x07;

// The rows overlap as they move, hence memmove. The freed bottom row gets the normal attribute
// even while reverse is set.
void ScrollUp(VideoBuffer& video) {
  constexpr int kRowBytes = kScreenCols * 2;
  std::memmove(video.bytes.data(), video.bytes.data() + kRowBytes, kVideoBytes - kRowBytes);
  for (int i = kVideoBytes - kRowBytes; i < kVideoBytes; i += 2) {
    video.bytes[i] = ' ';
    video.bytes[i + 1] = kConsoleNormal;
  }
}

// Leaves the column alone, so a bare '\n' continues below the same column; on the bottom row the
// text moves instead of the cursor.
void LineFeed(VideoBuffer& video) {
  if (video.cursor_row >= kScreenRows) {
    video.cursor_row = kScreenRows;
    ScrollUp(video);
  } else {
    ++video.cursor_row;
  }
}

// Codes apply left to right: "1;7" gives bold and reverse, "1;0" ends normal. An empty part counts
// as 0, so ESC [ m resets.
void ApplySgr(ConsoleState& state) {
  size_t start = 0;
  do {
    size_t end = state.parameters.find(';', start);
    std::string part = state.parameters.substr(start, end == std::string::npos ? end : end - start);
    int code = part.empty() ? 0 : std::atoi(part.c_str());
    if (code == 0) {
      state.bold = false;
      state.reverse = false;
    } else if (code == 1) {
      state.bold = true;
    } else if (code == 7) {
      state.reverse = true;
    }
    start = end == std::string::npos ? end : end + 1;
  } while (start != std::string::npos);
}

void PutCharacter(VideoBuffer& video, const ConsoleState& state, uint8_t c) {
  // Wrapping waits for the next character: after column 80 the cursor rests at 81, so a full
  // bottom row does not scroll yet.
  if (video.cursor_col > kScreenCols) {
    video.cursor_col = 1;
    LineFeed(video);
  }
  int offset = VideoBuffer::Offset(video.cursor_row, video.cursor_col);
  video.bytes[offset] = c;
  video.bytes[offset + 1] = state.Attribute();
  ++video.cursor_col;
}

}  // namespace

void ConsoleWrite(std::string_view bytes) {
  VideoBuffer& video = Video();
  ConsoleState& state = CurrentDisplay().console();
  for (char ch : bytes) {
    uint8_t c = static_cast<uint8_t>(ch);
    switch (state.escape) {
      case ConsoleState::Escape::kEscape:
        state.escape = c == '[' ? ConsoleState::Escape::kSequence : ConsoleState::Escape::kNone;
        state.parameters.clear();
        continue;
      case ConsoleState::Escape::kSequence:
        // A final byte other than 'm' ends its sequence without effect.
        if (c >= 0x40 && c <= 0x7E) {
          if (c == 'm') ApplySgr(state);
          state.escape = ConsoleState::Escape::kNone;
        } else {
          state.parameters.push_back(static_cast<char>(c));
        }
        continue;
      case ConsoleState::Escape::kNone:
        break;
    }
    switch (c) {
      case 0x1B:
        state.escape = ConsoleState::Escape::kEscape;
        break;
      case 0x07:
        SoundBell();
        break;
      case '\r':
        video.cursor_col = 1;
        break;
      case '\n':
        LineFeed(video);
        break;
      case 0x08:
        if (video.cursor_col > 1) --video.cursor_col;
        break;
      default:
        PutCharacter(video, state, c);
    }
  }
}

void ResetConsole() {
  CurrentDisplay().console() = ConsoleState();
}

}  // namespace platform
