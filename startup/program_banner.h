// The screen a program shows when start-up is done and it has no work of its own
// for this start: which program it is, on which station, in which store.
#pragma once

#include <string>

namespace startup {

void ShowProgramBanner(const std::string& program);

}  // namespace startup
