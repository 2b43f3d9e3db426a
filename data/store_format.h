// A store directory: the names of its configuration files, the shape of the station
// file, how many stations and records a store can have, the numbered entries of its
// file table with the files a new store gets, and the key tables a new store starts
// with. Start-up reads a store by these facts, zeb-setup makes one by them, zeb-backup
// lists and restores one by them and the tests build theirs from them, so this file
// is the one place that states them; each fact says who relies on it.
//
// A file name is looked up without regard to case in the store (platform/files/dos_path.h);
// the spelling here is the one a new store's files get and the messages show.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "data/ar_transaction.h"
#include "data/customer.h"
#include "data/transaction.h"

namespace data::store {

// The file table (startup/file_table.h): read by every program's start-up and again
// by the menu's capacity check. zeb-setup writes it last, so a directory that holds
// it is a store (zeb-setup refuses to make a store over one, a restore needs it).
inline constexpr char kFileTableFile[] = "Zb1.Mas";
// The station file: the number of stations and the two passwords, then one record
// per station with its six device numbers. Read by start-up, zeb-station and
// zeb-backup.
inline constexpr char kStationFile[] = "Zb2.Mas";
// The company file: eight text items, the store's heading and address. Read by
// start-up.
inline constexpr char kCompanyFile[] = "ZbB1.MAS";
// The key file (toolkit/keys.h): read by every program's start-up.
inline constexpr char kKeyFile[] = "ZB3.MAS";
// The menu's access table (menu/sign_on.h): the menu writes its default when the
// file is missing.
inline constexpr char kAccessFile[] = "Zb4.Mas";
// Marks a machine without the network: only its presence counts, the station is 1
// and the network is not asked. Start-up, the station lock and zeb-station test it.
inline constexpr char kSingleMachineMarker[] = "Zb5.Mas";

// Each record of the station file: a text line ended by CR LF and filled with blanks.
// Record 1 holds the number of stations and the passwords, record n + 1 station n.
inline constexpr int kStationRecordLength = 64;
// The programs keep a block of settings and a work-file letter for each of at most
// this many stations: the station file's count and a connection number above it are
// refused at start-up, zeb-setup and zeb-station take 1 to this, the sort kit's
// work-file letters run out past it, and a new station file has this many station
// records.
inline constexpr int kMostStations = 20;
// The highest record number the index access layer hands out; past it the programs
// stop. So the demo makes at most this many customers and A/R transactions.
inline constexpr int kMostRecords = 32766;

// Entry numbers by which the programs name their data files in the file table;
// fixed by the suite.
enum FileEntry {
  kCustomerFile = 1,
  kPickUpFile = 2,
  kPriceListFile = 3,
  kTransactionFile = 4,
  kTransactionSummaryFile = 5,
  kPickUpJournalFile = 6,
  kPickUpDetailFile = 7,
  kArTransactionFile = 8,
  kArPostingFile = 9,
  kCashControlFile = 10,
  kOperatorFile = 11,
  kRetailControlFile = 12,
  kDepartmentFile = 13,
  kBillingCycleFile = 14,
  kCreditLimitFile = 15,
  kRouteFile = 16,
  kCouponFile = 17,
  kCashTotalsFile = 18,
  kArControlFile = 19,
  kAccrualTotalsFile = 20,
};
inline constexpr int kFileCount = 20;

// One entry of a new store's file table, with its index.
struct StoreFile {
  FileEntry entry;
  const char* title;  // shown by the menu's capacity check
  int capacity;       // records
  int record_length;  // 0: no fixed records (a sequential file)
  const char* name;   // on drive C, for the data and the index alike
  int index;          // 1: the file has an index and a map file
  int key_length;     // of the index's one key number
};

// The files of a new store, in entry order. Record lengths hold the records with
// room to spare: at least what startup/record_lengths.h asks of each file, which
// the tests hold a new store to.
inline constexpr std::array<StoreFile, kFileCount> kStoreFiles = {{
    {kCustomerFile, "Customer Master", 5000, 256, "ZbCust.Mas", 1, kCustomerCodeWidth},
    {kPickUpFile, "Pick Up File", 20000, 64, "ZbPick.Dat", 0, 0},
    {kPriceListFile, "Price List", 2000, 64, "ZbPric.Dat", 0, 0},
    {kTransactionFile, "Daily Transactions", 20000, 256, "ZbTran.Dat", 1, kTransactionKeyLength},
    {kTransactionSummaryFile, "Transaction Summary", 20000, 64, "ZbSumm.Dat", 0, 0},
    {kPickUpJournalFile, "Pick-Up Journal", 20000, 64, "ZbPjnl.Dat", 0, 0},
    {kPickUpDetailFile, "Pick Up Detail", 20000, 64, "ZbPdet.Dat", 0, 0},
    {kArTransactionFile, "A/R Transactions", 30000, 128, "ZbArtr.Dat", 1, kArTransactionKeyLength},
    {kArPostingFile, "A/R Postings", 20000, 64, "ZbArps.Dat", 0, 0},
    {kCashControlFile, "Cash Control", 5000, 64, "ZbCash.Dat", 0, 0},
    {kOperatorFile, "Operator List", 40, 0, "ZbOper.Lst", 0, 0},
    {kRetailControlFile, "Retail Control", 20, 0, "ZbRetl.Ctl", 0, 0},
    {kDepartmentFile, "Department File", 10, 256, "ZbDept.Dat", 0, 0},
    {kBillingCycleFile, "Billing Cycles", 100, 64, "ZbCycl.Dat", 0, 0},
    {kCreditLimitFile, "Credit Limits", 5000, 64, "ZbCred.Dat", 0, 0},
    {kRouteFile, "Routes", 100, 64, "ZbRout.Dat", 0, 0},
    {kCouponFile, "Coupons", 500, 64, "ZbCoup.Dat", 0, 0},
    {kCashTotalsFile, "Cash Totals", 100, 128, "ZbCsht.Dat", 0, 0},
    {kArControlFile, "A/R Control", 1, 0, "ZbArct.Ctl", 0, 0},
    {kAccrualTotalsFile, "Accrual Totals", 100, 128, "ZbAcct.Dat", 0, 0},
}};

constexpr bool InEntryOrder() {
  for (int i = 0; i < kFileCount; ++i) {
    if (kStoreFiles[i].entry != i + 1) return false;
  }
  return true;
}
static_assert(InEntryOrder(), "kStoreFiles lists entry n at position n - 1");

// The key tables of a new store, entry by entry (toolkit/keys.h says what a code
// and a name are). docs/keys.md lists the same rows and which screens rely on each;
// a test holds the two together. Tables 1, 4, 7 and 10 are on in every grid window,
// so they hold no printable character: a minus sign, a point, a blank, digits and
// letters can start a value in every form.
struct DefaultKey {
  int table;
  const char* code;
  const char* name;
};
inline constexpr int kDefaultKeyTableCount = 10;  // table 9 stays empty
inline constexpr std::array<DefaultKey, 14> kDefaultKeys = {{
    {1, "27", "ESC"},
    {2, "43", "PLUS"},
    {3, "9", "TAB"},
    {4, "13", "CR"},
    {5, "45", "HYPHEN"},
    {6, "42", "STAR"},
    {7, "072", "UP"},
    {7, "075", "LFT"},
    {7, "077", "RHT"},
    {7, "080", "DOWN"},
    {8, "32", "SPCBR"},
    {10, "9", "TAB"},
    {10, "073", "PGUP"},
    {10, "081", "PGDN"},
}};

// The key file of a new store, from kDefaultKeys.
std::string DefaultKeyFileText();

}  // namespace data::store
