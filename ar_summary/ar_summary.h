// The A/R account summary E$ACS1: started by the billing program E$P42 and returns
// to it (to the menu when the billing program is not installed).
#pragma once

namespace ar_summary {

[[noreturn]] void RunAccountSummary();

}  // namespace ar_summary
