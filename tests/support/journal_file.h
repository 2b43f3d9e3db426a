// Whether a command's rollback journal lies beside an index: on the machine's own
// disk the journal file stays between commands, and only its first bytes say
// whether a command of it may still be live.
#pragma once

#include <string>

namespace testing_support {

// A file at path (host path, or relative to the current directory) whose first
// bytes are not those of a spent journal.
bool LiveJournalAt(const std::string& path);

// The first bytes of a journal whose command is over.
std::string SpentJournalStart();

}  // namespace testing_support
