// The terminal backend on streams of the test's own: which terminals are refused,
// keys dropped while the terminal is too small, and a keyboard that has ended.
#include "platform/terminal/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/program/program.h"
#include "platform/terminal/headless.h"

namespace {

TEST(Terminal, TerminalsThatCannotShowTheScreenAreRefusedByName) {
  struct Case {
    const char* term;
    const char* message;  // null: accepted
  };
  for (Case c :
       {Case{"xterm-256color", nullptr}, Case{"vt100", nullptr},
        Case{"dumb", "Cannot use this terminal (TERM=dumb), which cannot place the cursor"},
        Case{"no-such-terminal", "Cannot use this terminal (TERM=no-such-terminal)"}}) {
    FILE* out = std::fopen("/dev/null", "w");
    FILE* in = std::fopen("/dev/null", "r");
    platform::Status status;
    std::unique_ptr<platform::ScreenBackend> terminal =
        platform::OpenTerminalOn(out, in, c.term, &status);
    EXPECT_EQ(terminal != nullptr, c.message == nullptr) << c.term;
    if (c.message != nullptr) {
      EXPECT_EQ(status.message().rfind(c.message, 0), 0u) << status.message();
    }
    terminal.reset();
    std::fclose(out);
    std::fclose(in);
  }
}

// The PC attribute byte as a terminal shows it: PC colours (blue in bit 0, red in
// bit 2) become the terminal's (red 1, blue 4), bright is the upper eight colours or
// bold where there are only eight, and without colours any background is reverse.
TEST(Terminal, AttributesBecomeTheTerminalsColours) {
  using platform::TerminalColours;
  struct Case {
    uint8_t attribute;
    TerminalColours colours;
    int foreground, background;
    bool bold, blink, reverse;
  };
  const Case cases[] = {
      {0x07, TerminalColours::kSixteen, 7, 0, false, false, false},
      {0x02, TerminalColours::kSixteen, 2, 0, false, false, false},
      {0x1E, TerminalColours::kSixteen, 11, 4, false, false, false},
      {0x1E, TerminalColours::kEight, 3, 4, true, false, false},
      {0x1E, TerminalColours::kNone, -1, -1, true, false, true},
      {0x4F, TerminalColours::kSixteen, 15, 1, false, false, false},
      {0x31, TerminalColours::kEight, 4, 6, false, false, false},
      {0x5D, TerminalColours::kSixteen, 13, 5, false, false, false},
      {0x70, TerminalColours::kSixteen, 0, 7, false, false, false},
      {0x70, TerminalColours::kNone, -1, -1, false, false, true},
      {0x0F, TerminalColours::kNone, -1, -1, true, false, false},
      {0x8C, TerminalColours::kSixteen, 9, 0, false, true, false},
      {0xF0, TerminalColours::kEight, 0, 7, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << int{c.attribute} << " with " << static_cast<int>(c.colours));
    platform::CellLook look = platform::LookOf(c.attribute, c.colours);
    EXPECT_EQ(look.foreground, c.foreground);
    EXPECT_EQ(look.background, c.background);
    EXPECT_EQ(look.bold, c.bold);
    EXPECT_EQ(look.blink, c.blink);
    EXPECT_EQ(look.reverse, c.reverse);
  }
}

// Keys typed, then the end of the input, on a terminal of the given height.
TEST(Terminal, KeysOfATooSmallTerminalAreDroppedAndTheEndOfInputEndsTheProgram) {
  struct Case {
    const char* lines;
    std::string read;  // the keys the program gets before the end
  };
  for (const Case& c : {Case{"25", "ab\r"}, Case{"20", ""}}) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], "ab\r", 3), 3);
    close(pipe_ends[1]);
    FILE* in = fdopen(pipe_ends[0], "r");
    FILE* out = std::fopen("/dev/null", "w");
    setenv("LINES", c.lines, 1);
    setenv("COLUMNS", "80", 1);
    platform::Status status;
    std::string read;
    platform::ProgramOutcome outcome;
    {
      // The terminal is the display's until the display ends, before its files close.
      platform::Display display(platform::OpenTerminalOn(out, in, "xterm-256color", &status));
      platform::UseDisplay use(display);
      unsetenv("LINES");
      unsetenv("COLUMNS");
      ASSERT_TRUE(status.ok());
      outcome = platform::RunHeadless([&read] {
        for (;;) read.push_back(static_cast<char>(platform::ReadKey()));
      });
    }
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(read, c.read) << c.lines << " rows";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, "Standard input has ended: no more keys can be read");
  }
}

// The keys common terminals send, read through the real terminal backend under
// the descriptions TERM may name: each is the key it names whatever the description
// lists, an unknown sequence is nothing, and a lone Esc at the end is still Esc.
TEST(Terminal, KeysAreTheSameWhateverTheDescription) {
  const std::string typed =
      "\x1b[1~\x1b[H\x1bOH\x1b[7~"    // Home
      "\x1b[4~\x1b[F\x1bOF\x1b[8~"    // End
      "\x1b[A\x1bOA\x1b[1;5A"         // Up
      "\x1b[5~\x1b[6~\x1b[2~\x1b[3~"  // PgUp, PgDn, Ins, Del
      "\x1bOP\x1b[11~\x1b[[A"         // F1
      "\x1b[21~\x1b[Z\x1bOM"          // F10, Shift-Tab, keypad Enter
      "\x1b[99~a\x1b";
  const std::vector<int> keys = {0,  71, 0,  71, 0,  71, 0,  71, 0,  79, 0,  79,  0,  79, 0,
                                 79, 0,  72, 0,  72, 0,  72, 0,  73, 0,  81, 0,   82, 0,  83,
                                 0,  59, 0,  59, 0,  59, 0,  68, 0,  15, 13, 'a', 27};
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "rxvt",
                           "rxvt-unicode", "vt220", "vt100"}) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    ASSERT_EQ(write(pipe_ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(pipe_ends[1]);
    FILE* in = fdopen(pipe_ends[0], "r");
    FILE* out = std::fopen("/dev/null", "w");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    platform::Status status;
    std::vector<int> read;
    {
      platform::Display display(platform::OpenTerminalOn(out, in, term, &status));
      platform::UseDisplay use(display);
      unsetenv("LINES");
      unsetenv("COLUMNS");
      ASSERT_TRUE(status.ok()) << term;
      platform::RunHeadless([&read] {
        for (;;) read.push_back(platform::ReadKey());
      });
    }
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(read, keys) << term;
  }
}

}  // namespace
