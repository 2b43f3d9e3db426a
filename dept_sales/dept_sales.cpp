#include "dept_sales/dept_sales.h"

#include "startup/chaining.h"

namespace dept_sales {

void RunDepartmentSales() {
  startup::BeginProgram({"E$DPT1.Exe", 20, true, "E$ZEB"});
  startup::ReturnToCaller();
}

}  // namespace dept_sales
