// Reading a secret (a password a store manager types at set-up) from standard
// input: without echo when it is a terminal, one line otherwise. Secrets never
// travel on a command line, where every user of the machine could see them.
#pragma once

#include <string>

namespace platform {

// Shows prompt on standard error and reads one line; false at the end of input.
bool ReadSecretLine(const std::string& prompt, std::string* secret);

}  // namespace platform
