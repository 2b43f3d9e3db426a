// The department sales editor E$DPT1: started by the menu (File, Department Sales),
// returns to it when the user leaves.
#pragma once

namespace dept_sales {

[[noreturn]] void RunDepartmentSales();

}  // namespace dept_sales
