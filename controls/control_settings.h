// The control settings editor E$CTL2. The menu E$ZEB starts it for three of its
// items, and it serves exactly one of them per run, chosen by the station's chain
// request (read with 128-byte records):
//   (1, 2) Daily, Review Transactions: today's transactions by type, with
//          department and running totals (transaction_review.cpp)
//   (2, 3) File, Retail Control: the counter settings of every network station
//          (retail_controls.cpp)
//   (4, 3) A/R, A/R Control: the store's statement and finance-charge settings
//          (ar_control.cpp)
// Any other request serves nothing. Every run ends by starting E$ZEB again, which
// reopens the same list and item.
//
// The two settings files are locked for a whole edit and refused to a second
// station at once; the review waits for the transaction lock instead, which a
// station holds while a listing is on its screen (control_locks.h).
#pragma once

#include <string_view>

#include "startup/program_state.h"

namespace controls {

// The program after start-up, on the state it made; ends by starting the return
// program.
[[noreturn]] void RunControlSettings(startup::ProgramState& state);

// The three functions; each returns when the user leaves it, its locks released.
void EditArControl(const startup::ProgramState& state);
void EditRetailControls(const startup::ProgramState& state);
void ReviewTransactions(const startup::ProgramState& state);

// A failure the user can do nothing about here (a lock that cannot be taken, a
// damaged record): the message in the notice band, on as many of rows 22 to 24 as
// it takes, until the user presses Esc.
void ShowProblem(std::string_view message);

}  // namespace controls
