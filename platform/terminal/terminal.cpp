#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>

#include "platform/locks/lock_lease.h"
#include "platform/terminal/key_decoder.h"
#include "platform/video/cp437.h"

namespace platform {
namespace {

// PC colour numbers (blue in bit 0, green bit 1, red bit 2) to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
static_assert(COLOR_RED == 1 && COLOR_BLUE == 4 && COLOR_WHITE == 7,
              "CellLook names colours in the terminal's order, which curses shares");

// Short lines, so that even a very narrow terminal shows them whole.
const char* const kTooSmall[] = {"This program needs a terminal",
                                 "of at least 80 columns and 25 rows.", "Make the window larger,",
                                 "or press Ctrl-C to leave."};
// The key that leaves a program whose terminal is too small (read raw, it is no
// signal), and why the program then ends.
constexpr int kLeaveKey = 3;
const char kLeftTooSmall[] = "Left with Ctrl-C: the terminal was smaller than 80 x 25";
const char kInputEnded[] = "Standard input has ended: no more keys can be read";
const char kInputClosed[] = "Standard input is closed: the program needs a keyboard";

// How long the rest of a key's sequence may take to follow its ESC. Terminals send
// a sequence in one piece; the wait only matters for a lone Esc, which it delays.
constexpr int kSequenceMilliseconds = 50;

class CursesTerminal;
CursesTerminal* g_active = nullptr;

// Signals that the terminal must answer once the program is back in its own code:
// set by the handlers, taken by the wait for a key and by each screen update. The
// pipe wakes a wait that is blocked in poll.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
int g_wake[2] = {-1, -1};

void Wake() {
  char byte = 0;
  if (g_wake[1] >= 0 && write(g_wake[1], &byte, 1) < 0) {
    // A full pipe already holds a wake-up.
  }
}

void NoteResize(int) {
  int saved = errno;
  g_resized = 1;
  Wake();
  errno = saved;
}

void NoteContinue(int) {
  int saved = errno;
  g_continued = 1;
  Wake();
  errno = saved;
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void RestoreOnSignal(int signal_number);
void StopOnSignal(int signal_number);

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// A capability of the terminal's description as the bytes to send ("" when the
// terminal has none).
std::string Capability(const char* name) {
  static std::string* collected = nullptr;
  char* text = tigetstr(const_cast<char*>(name));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return "";
  std::string bytes;
  collected = &bytes;
  tputs(text, 1, [](int c) {
    collected->push_back(static_cast<char>(c));
    return c;
  });
  collected = nullptr;
  return bytes;
}

class CursesTerminal : public ScreenBackend {
 public:
  CursesTerminal(SCREEN* screen, FILE* out, FILE* in)
      : screen_(screen), out_(out), in_fd_(fileno(in)) {
    set_term(screen_);
    raw();
    noecho();
    nonl();
    // Keys are read and decoded here, not by curses; and an update is never cut
    // short because a key is waiting: the screen must be whole before long work.
    typeahead(-1);
    leaveok(stdscr, FALSE);
    keypad_on_ = Capability("smkx");
    keypad_off_ = Capability("rmkx");
    DefineListedKeys();
    if (has_colors()) {
      start_color();
      // Every cell names its own colours; the terminal's own defaults then cost
      // nothing when curses goes back to normal at the end of each refresh.
      use_default_colors();
      colours_ =
          COLORS >= 16 && COLOR_PAIRS >= 129 ? TerminalColours::kSixteen : TerminalColours::kEight;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < (wide_colours() ? 16 : 8); ++fg) {
          CellLook look = LookOf(static_cast<uint8_t>(fg | bg << 4), colours_);
          init_pair(PairOf(fg, bg), static_cast<short>(look.foreground),
                    static_cast<short>(look.background));
        }
      }
    }
    shadow_.fill(0xFF);
    WriteAll(fileno(out_), keypad_on_);
    if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    g_active = this;
    // Whatever ends the program, a crash included, the terminal is the user's again.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
      signal(s, RestoreOnSignal);
    }
    // A stop gives the terminal back to the shell as it was; going on puts it into
    // this program's modes again and draws the whole screen.
    Handle(SIGTSTP, StopOnSignal);
    Handle(SIGCONT, NoteContinue);
    Handle(SIGWINCH, NoteResize);
  }

  ~CursesTerminal() override {
    if (!closed_) Leave();
    delscreen(screen_);
    if (g_active == this) g_active = nullptr;
  }

  void Present(const VideoBuffer& video) override {
    TakeSignals();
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
        bool leave = std::find(pending_.begin(), pending_.end(), kLeaveKey) != pending_.end();
        pending_.clear();
        if (leave) throw TerminalLeft{kLeftTooSmall};
      } else if (!pending_.empty()) {
        break;
      }
      if (input_ended_) throw TerminalLeft{kInputEnded, /*on_screen=*/true};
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
    WriteAll(fileno(out_), keypad_off_);
    reset_shell_mode();
    fflush(out_);
  }

  void ResumeAfterExec() override {
    reset_prog_mode();
    WriteAll(fileno(out_), keypad_on_);
  }

  // The terminal as the shell had it; safe enough for a signal handler, as curses's
  // own stop handler does the same.
  void Leave() {
    if (!isendwin()) endwin();
    WriteAll(fileno(out_), keypad_off_);
  }

  void Close(const VideoBuffer& video) override {
    if (closed_) return;
    closed_ = true;
    Leave();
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
  bool wide_colours() const { return colours_ == TerminalColours::kSixteen; }
  short PairOf(int fg, int bg) const {
    return static_cast<short>(1 + fg + (wide_colours() ? 16 : 8) * bg);
  }

  static bool TooSmall() { return LINES < kScreenRows || COLS < kScreenCols; }

  void Attributes(uint8_t attribute, attr_t* attributes, short* pair) const {
    CellLook look = LookOf(attribute, colours_);
    *attributes = (look.blink ? A_BLINK : A_NORMAL) | (look.bold ? A_BOLD : A_NORMAL) |
                  (look.reverse ? A_REVERSE : A_NORMAL);
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    *pair = colours_ == TerminalColours::kNone ? 0 : PairOf(wide_colours() ? fg : (fg & 7), bg);
  }

  void ShowTooSmall() {
    if (!too_small_shown_) {
      // Many terminals grow their window when asked (the xterm window operation
      // "resize to rows;columns"); the others ignore it, and the message stays.
      std::string grow = "\x1b[8;" + std::to_string(std::max(LINES, kScreenRows)) + ";" +
                         std::to_string(std::max(COLS, kScreenCols)) + "t";
      WriteAll(fileno(out_), grow);
      clear();
      std::string now = "Now it has " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
      const char* text[] = {kTooSmall[0], kTooSmall[1], now.c_str(), kTooSmall[2], kTooSmall[3]};
      for (int row = 0; row < 5 && row < LINES; ++row) mvaddnstr(row, 0, text[row], COLS);
      refresh();
      too_small_shown_ = true;
    }
  }

  // The sequences the terminal's description lists for the keys the suite knows.
  void DefineListedKeys() {
    struct Listed {
      const char* name;
      int scan;
    };
    static const Listed kListed[] = {
        {"kcuu1", scan::kUp},    {"kcud1", scan::kDown},   {"kcub1", scan::kLeft},
        {"kcuf1", scan::kRight}, {"khome", scan::kHome},   {"kend", scan::kEnd},
        {"kpp", scan::kPgUp},    {"knp", scan::kPgDn},     {"kich1", scan::kIns},
        {"kdch1", scan::kDel},   {"kcbt", scan::kShiftTab}};
    for (const Listed& key : kListed) decoder_.Define(Capability(key.name), key.scan);
    for (int f = 1; f <= 10; ++f) {
      decoder_.Define(Capability(("kf" + std::to_string(f)).c_str()), scan::kF1 + f - 1);
    }
  }

  // Answers a resize or a stop that happened since the last look; true when the
  // whole screen must be drawn again.
  bool TakeSignals() {
    bool redraw = false;
    if (g_continued) {
      g_continued = 0;
      // After a stop the shell may have put its own modes back (and a SIGSTOP
      // gave the program no chance to leave): raw input and the cursor keys' mode
      // are this program's again. After Leave the next refresh does the rest.
      if (!isendwin()) reset_prog_mode();
      WriteAll(fileno(out_), keypad_on_);
      clearok(curscr, TRUE);
      g_resized = 1;  // the size may have changed meanwhile
    }
    if (g_resized) {
      g_resized = 0;
      struct winsize size = {};
      int fd = isatty(fileno(out_)) ? fileno(out_) : in_fd_;
      if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
      }
      shadow_.fill(0xFF);
      clear();
      too_small_shown_ = false;  // the message, if still due, with the new size
      redraw = true;
    }
    return redraw;
  }

  // Reads what the keyboard sent into pending_, waiting for a key when wait is
  // true. The bytes of a sequence are given a moment to arrive whole.
  void Decode(bool wait) {
    for (;;) {
      if (TakeSignals()) Present(last_);
      if (!pending_.empty()) return;
      if (input_ended_) {
        decoder_.Flush(&pending_);
        return;
      }
      int timeout = decoder_.Waiting() ? kSequenceMilliseconds : wait ? -1 : 0;
      pollfd fds[2] = {{in_fd_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
      int ready = poll(fds, g_wake[0] >= 0 ? 2 : 1, timeout);
      if (ready < 0) {
        if (errno != EINTR) input_ended_ = true;
        continue;
      }
      if (ready == 0) {
        if (!decoder_.Waiting()) return;
        decoder_.Flush(&pending_);
        continue;
      }
      if (g_wake[0] >= 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(g_wake[0], drain, sizeof(drain)) > 0) {
        }
      }
      if (fds[0].revents != 0) {
        char bytes[256];
        ssize_t got = read(in_fd_, bytes, sizeof(bytes));
        if (got > 0) {
          decoder_.Feed(std::string_view(bytes, static_cast<size_t>(got)), &pending_);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          // The input is at its end (or gone): waiting again would only spin.
          input_ended_ = true;
        }
      }
    }
  }

  SCREEN* screen_;
  FILE* out_;
  int in_fd_;
  std::string keypad_on_;  // the cursor keys' application mode, as curses would set it
  std::string keypad_off_;
  KeyDecoder decoder_;
  bool input_ended_ = false;
  TerminalColours colours_ = TerminalColours::kNone;
  bool closed_ = false;
  bool too_small_shown_ = false;
  std::array<uint8_t, kVideoBytes> shadow_;
  VideoBuffer last_;
  std::deque<int> pending_;
};

void RestoreOnSignal(int signal_number) {
  if (g_active != nullptr) g_active->Leave();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void StopOnSignal(int) {
  int saved = errno;
  if (g_active != nullptr) g_active->Leave();
  // A stopped process cannot let go of an index lock it keeps between searches.
  GiveUpKeptLeases();
  // Stop as the default action would, then carry on here once continued.
  Handle(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  Handle(SIGTSTP, StopOnSignal);
  g_continued = 1;
  Wake();
  errno = saved;
}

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

CellLook LookOf(uint8_t attribute, TerminalColours colours) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  bool bright = (fg & 8) != 0;
  CellLook look;
  look.blink = (attribute & 0x80) != 0;
  if (colours == TerminalColours::kNone) {
    look.bold = bright;
    look.reverse = bg != 0;
    return look;
  }
  bool sixteen = colours == TerminalColours::kSixteen;
  look.foreground = kCursesColour[fg & 7] + (sixteen && bright ? 8 : 0);
  look.background = kCursesColour[bg];
  look.bold = bright && !sixteen;
  return look;
}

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
  return std::make_unique<CursesTerminal>(screen, out, in);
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
