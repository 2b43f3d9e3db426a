/*
 * Reads one line from standard input, turning terminal echo off before the read and restoring the
 * saved settings after.
 */
#include "platform/terminal/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace platform {

bool ReadSecretLine(const std::string& prompt, std::string* secret) {
  bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt.c_str());
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool read = static_cast<bool>(std::getline(std::cin, *secret));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line break comes from here.
    std::fprintf(stderr, "\n");
  }
  // Lines ending in CR LF keep the CR after getline.
  if (!secret->empty() && secret->back() == '\r') secret->pop_back();
  return read;
}

}  // namespace platform
