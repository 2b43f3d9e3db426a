/*
 * Begins the program, then hands straight back to its caller.
 */
#include "ar_summary/ar_summary.h"

#include "startup/chaining.h"

namespace ar_summary {

void RunAccountSummary() {
  startup::BeginProgram({.own_file = "E$ACS1.Exe", .prints = true, .return_program = "E$P42"});
  // Must not come back: the function is [[noreturn]].
  startup::ReturnToCaller();
}

}  // namespace ar_summary
