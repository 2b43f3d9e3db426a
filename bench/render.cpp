// Bytes sent to the terminal for one highlight move in a pick list of 10 rows,
// against the bytes of a full repaint of the same screen. The terminal backend
// sends only the cells that changed, so moving the highlight should cost a small
// fraction of a repaint. Prints the ratio; the goal is below 0.05.
//
// The terminal is the real curses backend (TERM xterm-256color) writing into a
// file whose size is read at every wait for a key; the keys (Down, then Esc) are
// handed to the grid engine directly, so only the output side is measured.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/status.h"
#include "platform/terminal.h"
#include "services/station_settings.h"
#include "toolkit/grid.h"
#include "toolkit/keys.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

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
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool KeyWaiting() override { return !keys_.empty(); }
  void Bell() override {}
  void Close(const platform::VideoBuffer& video) override { terminal_->Close(video); }

  // Output sizes: before any refresh, then at each wait for a key.
  const std::vector<long long>& sizes() const { return sizes_; }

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
};

// A screen as the programs show it: title bar, a pick list of 10 stations, the
// notice band and the status line; then the list runs.
void PickListScreen() {
  using namespace toolkit;
  services::StationSettings[services::kStationNumber] = " 1";
  services::StationSettings[services::kStoreHeading] = "Sparkle Dry Cleaners";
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

// The sizes of the terminal's output on a fresh terminal before anything is drawn
// and at every wait for a key of the run.
std::vector<long long> Run(const std::filesystem::path& path, std::deque<int> keys,
                           void (*draw)()) {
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
  std::vector<long long> sizes = meter.sizes();
  platform::Backend().Close(platform::Video());
  platform::InstallBackend(nullptr);
  std::fclose(out);
  std::fclose(in);
  return sizes;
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
    FILE* file = std::fopen("ZB3.MAS", "w");
    std::string text = toolkit::DefaultKeyFileText();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  toolkit::LoadKeyTables("ZB3.MAS");

  // Waits: by the first the whole screen is drawn; the extended key's two reads give a
  // second with nothing changed; by the third the highlight is one row down.
  std::vector<long long> sizes = Run(dir / "terminal.out", {0, 80, 27}, PickListScreen);
  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);
  if (sizes.size() < 4) {
    std::fprintf(stderr, "the grid waited for a key %zu times\n", sizes.size() - 1);
    return 1;
  }
  long long full = sizes[1] - sizes[0];
  long long move = sizes[3] - sizes[2];
  std::printf("full repaint %lld bytes, one highlight move %lld bytes\n", full, move);
  std::printf("render ratio (highlight move / full repaint): %.4f (goal: below 0.05)\n",
              static_cast<double>(move) / static_cast<double>(full));
  return 0;
}
