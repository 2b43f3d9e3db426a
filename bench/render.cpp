// Bytes sent to the terminal for one highlight move in a pick list of 10 rows,
// against the escape-sequence floor of that move: the bytes of the changed cells'
// characters, one cursor move to the start of each run of changed cells, one colour
// change (foreground and background in one sequence) wherever the colours change,
// and one reset at the end, each as the terminal's description spells it; for the
// move one row down: 32 characters, two cursor moves, two colour changes and a
// reset, 66 bytes. The terminal backend sends only the cells that changed, so it
// should come close to that floor. Prints the ratio; the goal is at most 1.2. A full
// repaint of the same screen is printed for scale. The output is the same in every
// run: there are no rounds to take.
//
// The terminal is the real curses backend (TERM xterm-256color) writing into a
// file whose size is read at every wait for a key; the keys (Down, then Esc) are
// handed to the grid engine directly, so only the output side is measured.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "data/store_format.h"
#include "platform/status.h"
#include "platform/terminal/backend.h"
#include "platform/terminal/terminal.h"
#include "platform/video/cp437.h"
#include "services/station_settings.h"
#include "toolkit/grid.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

// Last: the terminal description's header names every capability as a macro.
#include <curses.h>
#include <term.h>

namespace {

// The terminal with the size of its output noted after each refresh and the keys
// taken from a script.
class MeasuredTerminal : public platform::ScreenBackend {
 public:
  MeasuredTerminal(std::unique_ptr<platform::ScreenBackend> terminal, FILE* out,
                   std::filesystem::path path, std::deque<int> keys)
      : terminal_(std::move(terminal)), out_(out), path_(std::move(path)), keys_(std::move(keys)) {
    sizes_.push_back(Size());
  }

  // The screen goes to the terminal as it stands at each wait for a key: the first
  // is then one whole repaint of a fresh terminal, however many times the message
  // lines brought the screen up to date while it was built.
  void Present(const platform::VideoBuffer& video) override { latest_ = video; }
  int ReadKey() override {
    terminal_->Present(latest_);
    sizes_.push_back(Size());
    screens_.push_back(latest_);
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool KeyWaiting() override { return !keys_.empty(); }
  void Bell() override {}
  void Close(const platform::VideoBuffer& video) override { terminal_->Close(video); }

  // Output sizes: before any refresh, then at each wait for a key.
  const std::vector<long long>& sizes() const { return sizes_; }
  // The screen at each wait for a key.
  const std::vector<platform::VideoBuffer>& screens() const { return screens_; }

 private:
  long long Size() {
    std::fflush(out_);
    return static_cast<long long>(std::filesystem::file_size(path_));
  }

  std::unique_ptr<platform::ScreenBackend> terminal_;
  FILE* out_;
  std::filesystem::path path_;
  std::deque<int> keys_;
  platform::VideoBuffer latest_;
  std::vector<long long> sizes_;
  std::vector<platform::VideoBuffer> screens_;
};

// The terminal's sequence for capability name with its numeric parameters.
std::string Sequence(const char* name, int first = 0, int second = 0) {
  char* capability = tigetstr(const_cast<char*>(name));
  if (capability == nullptr || capability == reinterpret_cast<char*>(-1)) {
    std::fprintf(stderr, "the terminal's description has no %s\n", name);
    std::exit(1);
  }
  return tiparm(capability, first, second);
}

// Bytes of one change to foreground fg and background bg: the two colour sequences,
// joined into one where both are select-graphic-rendition sequences (CSI ... m).
long long ColourChangeLength(int fg, int bg) {
  std::string foreground = Sequence("setaf", fg);
  std::string background = Sequence("setab", bg);
  auto is_sgr = [](const std::string& s) {
    return s.size() > 3 && s.compare(0, 2, "\x1b[") == 0 && s.back() == 'm';
  };
  long long joined = is_sgr(foreground) && is_sgr(background) ? 2 : 0;
  return static_cast<long long>(foreground.size() + background.size()) - joined;
}

// The least a terminal could be sent to turn screen before into screen after (TERM
// xterm-256color): see the top of this file. The colours are those the terminal
// backend gives an attribute byte (the blink bit aside).
long long EscapeFloor(const platform::VideoBuffer& before, const platform::VideoBuffer& after) {
  constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour number to ANSI
  int found = 0;
  if (setupterm("xterm-256color", -1, &found) != OK) {
    std::fprintf(stderr, "no terminal description for xterm-256color\n");
    std::exit(1);
  }
  long long bytes = 0;
  int colours = -1;  // none set yet
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    bool in_run = false;
    for (int col = 1; col <= platform::kScreenCols; ++col) {
      uint8_t attribute = after.AttrAt(row, col);
      if (before.CharAt(row, col) == after.CharAt(row, col) &&
          before.AttrAt(row, col) == attribute) {
        in_run = false;
        continue;
      }
      if (!in_run) bytes += static_cast<long long>(Sequence("cup", row - 1, col - 1).size());
      in_run = true;
      if (attribute != colours) {
        int fg = kAnsiColour[attribute & 7] + ((attribute & 8) ? 8 : 0);
        int bg = kAnsiColour[(attribute >> 4) & 7];
        bytes += ColourChangeLength(fg, bg);
        colours = attribute;
      }
      std::string character;
      platform::AppendUtf8(character, platform::Cp437ToUnicode(after.CharAt(row, col)));
      bytes += static_cast<long long>(character.size());
    }
  }
  if (colours >= 0) bytes += static_cast<long long>(Sequence("sgr0").size());
  del_curterm(cur_term);
  return bytes;
}

// A screen as the programs show it: title bar, a pick list of 10 stations, the
// notice band and the status line; then the list runs.
void PickListScreen() {
  using namespace toolkit;
  toolkit::SetStationLines({.station_number = " 1", .store_heading = "Sparkle Dry Cleaners"});
  ShowTitle("Retail Control File", "Sparkle Dry Cleaners", "12/31/99");
  ShowNotice("     <Esc>");
  ShowStatus("Select Station");
  GridWindow stations({
      .layout = GridLayout::kTitled,
      .style = GridStyle::kSingleReverse,
      .line_row = 5,
      .left = 2,
      .last_row = 10,
      .auto_pick = true,
  });
  stations.text(0, 1) = "Network Stations";
  for (int r = 1; r <= 10; ++r) {
    std::string number = std::to_string(r);
    stations.text(r, 1) = std::string(1, static_cast<char>(64 + r)) + "   Station # " + number +
                          std::string(2 - number.size(), ' ');
  }
  RunGrid(stations);
}

// What the terminal was sent: the sizes of its output before anything is drawn and
// at every wait for a key of the run, and the screen at each wait.
struct Sent {
  std::vector<long long> sizes;
  std::vector<platform::VideoBuffer> screens;
};

Sent Run(const std::filesystem::path& path, std::deque<int> keys, void (*draw)()) {
  // A file has no window size: curses takes it from LINES and COLUMNS.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::fopen(path.c_str(), "w+");
  FILE* in = std::fopen("/dev/null", "r");
  platform::Status status;
  std::unique_ptr<platform::ScreenBackend> terminal =
      platform::OpenTerminalOn(out, in, "xterm-256color", &status);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    std::exit(1);
  }
  auto measured = std::make_unique<MeasuredTerminal>(std::move(terminal), out, path, keys);
  MeasuredTerminal& meter = *measured;
  platform::InstallBackend(std::move(measured));
  platform::Video() = platform::VideoBuffer();
  toolkit::ClearBlock(1, 1, 25, 80);
  draw();
  Sent sent{meter.sizes(), meter.screens()};
  platform::Backend().Close(platform::Video());
  platform::InstallBackend(nullptr);
  std::fclose(out);
  std::fclose(in);
  return sent;
}

}  // namespace

int main() {
  // A private directory for the key file and the terminal output.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zeb-render-" + std::to_string(std::rand()));
  std::filesystem::create_directory(dir);
  std::filesystem::current_path(dir);
  {
    FILE* file = std::fopen(data::store::kKeyFile, "w");
    std::string text = data::store::DefaultKeyFileText();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  toolkit::LoadKeyTables(data::store::kKeyFile);

  // Waits: by the first the whole screen is drawn; the extended key's two reads give a
  // second with nothing changed; by the third the highlight is one row down.
  Sent sent = Run(dir / "terminal.out", {0, 80, 27}, PickListScreen);
  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);
  const std::vector<long long>& sizes = sent.sizes;
  if (sizes.size() < 4) {
    std::fprintf(stderr, "the grid waited for a key %zu times\n", sizes.size() - 1);
    return 1;
  }
  long long full = sizes[1] - sizes[0];
  long long move = sizes[3] - sizes[2];
  long long floor = EscapeFloor(sent.screens[1], sent.screens[2]);
  std::printf(
      "one highlight move %lld bytes, its escape-sequence floor %lld bytes; "
      "full repaint %lld bytes\n",
      move, floor, full);
  bench::PrintFigure("render ratio (highlight move / escape-sequence floor)",
                     static_cast<double>(move) / static_cast<double>(floor), "",
                     bench::Goal::AtMost(1.2));
  return 0;
}
