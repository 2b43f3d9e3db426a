// The demo store's data: a believable store to try every program on. Ten
// departments with their categories and a year of cash and accrual sales, the
// customers with their A/R transactions and credit limits, the operator list, and
// today's transactions of every type but voids. Everything is written through the
// record writers of data/ and the indexes through the index kit, as the store's
// own programs write them, so the demo store is also a test of those writers.
//
// The demo is fixed in time (today is 10/17/25) and its numbers come from a fixed
// sequence, so the same number of customers always gives the same bytes.
//
// Not here: the A/R control and retail control settings files (demo_controls.h).
#pragma once

#include "platform/status.h"
#include "startup/file_table.h"

namespace tools::setup {

// The demo's usual number of customers; the most is data::store::kMostRecords, as
// many as the customer index can number.
constexpr int kDemoCustomers = 150;

// Fills the empty data files of a new store (made by CreateStore), whose file table
// is table, with the demo data: customers (1 .. data::store::kMostRecords, which the
// caller has checked) of them, about three in five account customers; A/R
// transactions stop at the index's data::store::kMostRecords records, the customers
// after that having no activity in the period.
platform::Status FillDemoStore(const startup::FileTableContents& table, int customers);

}  // namespace tools::setup
