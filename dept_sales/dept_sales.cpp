/*
 * Begins the program, naming its return program, then hands control back for good.
 */
#include "dept_sales/dept_sales.h"

#include "startup/chaining.h"

namespace dept_sales {

void RunDepartmentSales() {
  startup::BeginProgram({.own_file = "E$DPT1.Exe", .prints = true, .return_program = "E$ZEB"});
  startup::ReturnToCaller();
}

}  // namespace dept_sales
