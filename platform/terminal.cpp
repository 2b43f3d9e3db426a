#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <ncurses.h>
#include <signal.h>
#include <string.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "platform/cp437.h"
#include "platform/program.h"

namespace platform {
namespace {

// PC colour numbers (blue in bit 0, green bit 1, red bit 2) to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Short lines, so that even a very narrow terminal shows them whole.
const char* const kTooSmall[] = {"This program needs a terminal",
                                 "of at least 80 columns and 25 rows."};
const char kInputEnded[] = "Standard input has ended: no more keys can be read";
const char kInputClosed[] = "Standard input is closed: the program needs a keyboard";

class CursesTerminal;
CursesTerminal* g_active = nullptr;

void RestoreOnSignal(int signal_number) {
  if (g_active != nullptr) endwin();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

class CursesTerminal : public ScreenBackend {
 public:
  CursesTerminal(SCREEN* screen, FILE* out) : screen_(screen), out_(out) {
    set_term(screen_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    leaveok(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      // Every cell names its own colours; the terminal's own defaults then cost
      // nothing when curses goes back to normal at the end of each refresh.
      use_default_colors();
      wide_colours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < (wide_colours_ ? 16 : 8); ++fg) {
          short colour = kCursesColour[fg & 7] + ((fg & 8) ? 8 : 0);
          init_pair(PairOf(fg, bg), colour, kCursesColour[bg]);
        }
      }
    }
    shadow_.fill(0xFF);
    g_active = this;
    // Whatever ends the program, a crash included, the terminal is the user's again.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
      signal(s, RestoreOnSignal);
    }
  }

  ~CursesTerminal() override {
    if (!closed_) endwin();
    delscreen(screen_);
    if (g_active == this) g_active = nullptr;
  }

  void Present(const VideoBuffer& video) override {
    last_ = video;  // shown again when the terminal is resized
    if (TooSmall()) {
      ShowTooSmall();
      return;
    }
    if (too_small_shown_) {
      too_small_shown_ = false;
      clear();
      shadow_.fill(0xFF);
    }
    for (int i = 0; i < kVideoBytes; i += 2) {
      if (video.bytes[i] == shadow_[i] && video.bytes[i + 1] == shadow_[i + 1]) continue;
      shadow_[i] = video.bytes[i];
      shadow_[i + 1] = video.bytes[i + 1];
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(video.bytes[i])), 0};
      attr_t attributes;
      short pair;
      Attributes(video.bytes[i + 1], &attributes, &pair);
      cchar_t cell;
      setcchar(&cell, glyph, attributes, pair, nullptr);
      int cell_index = i / 2;
      mvadd_wch(cell_index / kScreenCols, cell_index % kScreenCols, &cell);
    }
    curs_set(video.CursorVisible() ? 1 : 0);
    // A hidden cursor need not be carried to its place after every refresh.
    leaveok(stdscr, video.CursorVisible() ? FALSE : TRUE);
    int row = std::min(std::max(video.cursor_row, 1), kScreenRows);
    int col = std::min(std::max(video.cursor_col, 1), kScreenCols);
    move(row - 1, col - 1);
    refresh();
  }

  // While the terminal is too small the user cannot see what a key would do, so
  // keys are taken and dropped until it is large enough again.
  int ReadKey() override {
    for (;;) {
      if (TooSmall()) {
        pending_.clear();
      } else if (!pending_.empty()) {
        break;
      }
      Decode(/*wait=*/true);
    }
    int key = pending_.front();
    pending_.pop_front();
    return key;
  }

  bool KeyWaiting() override {
    if (pending_.empty()) Decode(/*wait=*/false);
    if (TooSmall()) pending_.clear();
    return !pending_.empty();
  }

  void Bell() override { beep(); }

  void SuspendForExec() override {
    // The next program takes the terminal over as it is now: its start-up clears
    // the screen, so leaving and re-entering the full-screen mode would only flash.
    refresh();
    reset_shell_mode();
    fflush(out_);
  }

  void ResumeAfterExec() override { reset_prog_mode(); }

  void Close(const VideoBuffer& video) override {
    if (closed_) return;
    closed_ = true;
    endwin();
    // The screen the program left, printed on the restored terminal.
    int last_row = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      if (video.RowText(row).find_first_not_of(' ') != std::string::npos) last_row = row;
    }
    std::string text;
    for (int row = 1; row <= last_row; ++row) {
      std::string line;
      for (int col = 1; col <= kScreenCols; ++col)
        AppendUtf8(line, Cp437ToUnicode(video.CharAt(row, col)));
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
    fputs(text.c_str(), out_);
    fflush(out_);
  }

 private:
  short PairOf(int fg, int bg) const {
    return static_cast<short>(1 + fg + (wide_colours_ ? 16 : 8) * bg);
  }

  static bool TooSmall() { return LINES < kScreenRows || COLS < kScreenCols; }

  void Attributes(uint8_t attribute, attr_t* attributes, short* pair) const {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    *attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    if (!wide_colours_ && (fg & 8)) *attributes |= A_BOLD;
    *pair = has_colors() ? PairOf(wide_colours_ ? fg : (fg & 7), bg) : 0;
    if (!has_colors() && bg != 0) *attributes |= A_REVERSE;
  }

  void ShowTooSmall() {
    if (!too_small_shown_) {
      clear();
      std::string now = "Now it has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
      const char* text[] = {kTooSmall[0], kTooSmall[1], now.c_str()};
      for (int row = 0; row < 3 && row < LINES; ++row) mvaddnstr(row, 0, text[row], COLS);
      refresh();
      too_small_shown_ = true;
    }
  }

  void Decode(bool wait) {
    nodelay(stdscr, wait ? FALSE : TRUE);
    wint_t ch = 0;
    errno = 0;
    int kind = get_wch(&ch);
    int error = errno;
    nodelay(stdscr, FALSE);
    // A wait that comes back empty, and not because a signal interrupted it, means
    // the input is at its end (or gone): waiting again would only spin.
    if (kind == ERR && wait && error != EINTR) FatalError(kInputEnded);
    if (kind == ERR) return;
    if (kind == KEY_CODE_YES) {
      DecodeFunctionKey(static_cast<int>(ch));
      return;
    }
    // Terminals send DEL (127) or BS for the backspace key, LF or CR for Enter.
    if (ch == 127 || ch == key::kBackspace) {
      pending_.push_back(key::kBackspace);
    } else if (ch == '\n' || ch == '\r') {
      pending_.push_back(key::kEnter);
    } else if (ch < 0x80) {
      if (ch != 0) pending_.push_back(static_cast<int>(ch));
    } else {
      int byte = UnicodeToCp437(static_cast<char32_t>(ch));
      if (byte > 0) pending_.push_back(byte);
    }
  }

  void Extended(int scan_code) {
    pending_.push_back(0);
    pending_.push_back(scan_code);
  }

  void DecodeFunctionKey(int code) {
    switch (code) {
      case KEY_UP:
        return Extended(scan::kUp);
      case KEY_DOWN:
        return Extended(scan::kDown);
      case KEY_LEFT:
        return Extended(scan::kLeft);
      case KEY_RIGHT:
        return Extended(scan::kRight);
      case KEY_PPAGE:
        return Extended(scan::kPgUp);
      case KEY_NPAGE:
        return Extended(scan::kPgDn);
      case KEY_HOME:
        return Extended(scan::kHome);
      case KEY_END:
        return Extended(scan::kEnd);
      case KEY_IC:
        return Extended(scan::kIns);
      case KEY_DC:
        return Extended(scan::kDel);
      case KEY_BTAB:
        return Extended(scan::kShiftTab);
      case KEY_BACKSPACE:
        pending_.push_back(key::kBackspace);
        return;
      case KEY_ENTER:
        pending_.push_back(key::kEnter);
        return;
      case KEY_RESIZE:
        shadow_.fill(0xFF);
        clear();
        too_small_shown_ = false;  // the message, if still due, with the new size
        Present(last_);
        return;
      default:
        if (code >= KEY_F(1) && code <= KEY_F(10)) Extended(scan::kF1 + code - KEY_F(1));
    }
  }

  SCREEN* screen_;
  FILE* out_;
  bool wide_colours_ = false;
  bool closed_ = false;
  bool too_small_shown_ = false;
  std::array<uint8_t, kVideoBytes> shadow_;
  VideoBuffer last_;
  std::deque<int> pending_;
};

void UseUtf8Locale() {
  setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || strcasecmp(codeset, "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

Status TerminalRefused(const char* term, const std::string& why) {
  const char* name = term ? term : (getenv("TERM") ? getenv("TERM") : "");
  return Status::Error("Cannot use this terminal (TERM=" + std::string(name) + ")" + why +
                       ": set TERM to the terminal's type");
}

// The terminal's description, looked up before curses takes the terminal over (a
// refused newterm would leave its half-made screen behind). A terminal without
// cursor addressing (TERM=dumb, a printing terminal) would get every screen as a
// garbled stream.
Status CheckTerminalType(const char* term, FILE* out) {
  int found = 0;
  if (setupterm(term, fileno(out), &found) != OK) return TerminalRefused(term, "");
  char* move = tigetstr(const_cast<char*>("cup"));
  bool places_cursor = move != nullptr && move != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!places_cursor) return TerminalRefused(term, ", which cannot place the cursor");
  return Status::Ok();
}

}  // namespace

std::unique_ptr<ScreenBackend> OpenTerminalOn(FILE* out, FILE* in, const char* term,
                                              Status* status) {
  UseUtf8Locale();
  *status = CheckTerminalType(term, out);
  if (!status->ok()) return nullptr;
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) {
    *status = TerminalRefused(term, "");
    return nullptr;
  }
  return std::make_unique<CursesTerminal>(screen, out);
}

std::unique_ptr<ScreenBackend> OpenTerminal(Status* status) {
  // With descriptor 0 closed, the next file opened would take its place and be read
  // as the keyboard.
  if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
    *status = Status::Error(kInputClosed);
    return nullptr;
  }
  return OpenTerminalOn(stdout, stdin, nullptr, status);
}

}  // namespace platform
