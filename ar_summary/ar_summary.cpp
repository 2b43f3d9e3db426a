#include "ar_summary/ar_summary.h"

#include "startup/chaining.h"

namespace ar_summary {

void RunAccountSummary() {
  startup::BeginProgram({"E$ACS1.Exe", 20, true, "E$P42"});
  startup::ReturnToCaller();
}

}  // namespace ar_summary
