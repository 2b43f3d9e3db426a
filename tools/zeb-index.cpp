// zeb-index: the store administrator's tool for index files.
//
//   zeb-index check FILE      verifies the index and its map file; exits 1 on any fault
//   zeb-index dump FILE       lists key number, key and record number in key order
//   zeb-index create FILE KEYLENGTH [KEYS [TYPE]]
//                             makes a new, empty index (KEYS keys per record, default 1;
//                             TYPE A for text keys, the default, or I for integer keys)
//   zeb-index run FILE        opens slot 1 on FILE in network mode 2, then runs the kit
//                             command texts read from standard input, one per line, and
//                             prints for each its status, record number and delivered key
//   zeb-index recover FILE    settles a journal left beside the index as the next
//                             station would: rolls it back when the files are in a state
//                             its command could have left, else sets it aside
//   zeb-index repair FILE [--key-length N] [--keys K] [--type T] [--shape-from MAP]
//                             settles a journal as recover does, then rebuilds a damaged
//                             index from every entry that can still be read, says what
//                             was kept and what was lost, and keeps the old files beside
//                             it as FILE.before-repair and so on. The shape of the index
//                             (key length, keys per record, key type A or I) comes from
//                             its map file; where that no longer says it, give it, or
//                             name a sound copy of the map file to read it from
//
// check and dump open the files for reading only and write nothing, so they work on
// a read-only medium too; a journal left beside the index is reported, not applied.
//
// FILE is an ordinary path of this machine, relative or absolute
// (../store/ZbCust.IDX); the map file (extension MAP) and, while a command changes
// the index, its journal (extension JNL) lie beside it, found there as the
// stations find them (names matched without regard to case).
#include <getopt.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/map_header.h"
#include "data/indexkit/repair.h"
#include "data/indexkit/status_codes.h"
#include "platform/files/dos_path.h"
#include "platform/files/files.h"
#include "platform/program/system_log.h"
#include "platform/settings/version.h"

namespace {

namespace kit = data::indexkit;

constexpr const char kHelp[] =
    "usage: zeb-index check FILE\n"
    "       zeb-index dump FILE\n"
    "       zeb-index create FILE KEYLENGTH [KEYS [TYPE]]\n"
    "       zeb-index run FILE\n"
    "       zeb-index recover FILE\n"
    "       zeb-index repair FILE [--key-length N] [--keys K] [--type A|I] [--shape-from MAP]\n"
    "       zeb-index --version | --help\n"
    "check verifies an index and its map file, dump lists its entries, create makes a\n"
    "new, empty index, run executes index kit command texts read from standard input,\n"
    "recover settles a journal left beside the index, repair rebuilds a damaged index\n"
    "and keeps the old files beside it.\n";

int Usage() {
  std::cerr << kHelp;
  return 2;
}

// The file as the administrator named it (for messages) and as the kit reaches it.
struct IndexName {
  std::string given;
  std::string dos_path;
};

int Check(const IndexName& index) {
  kit::CheckReport report;
  platform::Status checked = kit::CheckIndex(index.dos_path, &report);
  for (const std::string& note : report.notes) std::cout << index.given << ": " << note << "\n";
  for (const std::string& fault : report.faults) {
    std::cout << index.given << ": " << fault << "\n";
    platform::LogEvent(platform::LogLevel::kError, index.given + ": " + fault);
  }
  if (!checked.ok()) return 1;
  std::cout << index.given << ": ok, " << report.records << " records, " << report.tree_nodes
            << " nodes in " << report.depth << " levels, " << report.free_nodes << " free nodes, "
            << report.freed_records << " freed record numbers\n";
  return 0;
}

int Dump(const IndexName& index) {
  std::vector<kit::DumpEntry> entries;
  platform::Status dumped = kit::DumpIndex(index.dos_path, &entries);
  for (const kit::DumpEntry& entry : entries) {
    std::cout << entry.key_number << "\t" << entry.key << "\t" << entry.record << "\n";
  }
  if (dumped.ok()) return 0;
  std::cerr << index.given << ": " << dumped.message() << "\n";
  return 1;
}

bool ToNumber(const std::string& text, int* value) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::stoi(text);
  return true;
}

// args: KEYLENGTH [KEYS [TYPE]].
int Create(const IndexName& index, const std::vector<std::string>& args) {
  int key_length = 0;
  int keys = 1;
  char type = 'A';
  if (!ToNumber(args[0], &key_length) || (args.size() > 1 && !ToNumber(args[1], &keys))) {
    return Usage();
  }
  if (args.size() > 2) {
    const std::string& given = args[2];
    if (given.size() != 1) return Usage();
    type = static_cast<char>(std::toupper(static_cast<unsigned char>(given[0])));
  }
  if (platform::FileExists(index.dos_path)) {
    std::cerr << index.given << " already exists; remove it first to make a new index there\n";
    return 1;
  }
  platform::Status status = kit::CreateIndex(index.dos_path, key_length, keys, type);
  if (!status.ok()) {
    std::cerr << status.message() << "\n";
    return 1;
  }
  return 0;
}

int Run(const IndexName& index) {
  // The open command takes the name as one field of its text.
  if (index.dos_path.find('\\') != std::string::npos) {
    std::cerr << index.given << ": a name holding \"\\\" cannot be opened by a command text\n";
    return 1;
  }
  int16_t status = 0;
  int16_t record = 0;
  uint16_t key_offset = 0;
  kit::RunCommand("Y\\2", status, record, key_offset);
  kit::RunCommand("O\\" + index.dos_path + "\\1", status, record, key_offset);
  if (status != kit::kOk) {
    std::cerr << index.given << ": cannot open (status " << status << "): " << kit::KitFault()
              << "\n";
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    kit::RunCommand(line, status, record, key_offset);
    std::string key;
    const uint8_t* memory = kit::MemoryArea();
    for (int i = 0; i < kit::kMaxKeyLength && key_offset + i < kit::kMemorySize; ++i) {
      if (memory[key_offset + i] != 0) key.push_back(static_cast<char>(memory[key_offset + i]));
    }
    std::cout << status << "\t" << static_cast<uint16_t>(record) << "\t" << key << std::endl;
    // What went wrong, for the one who reads the run afterwards: the answers on
    // standard output stay three fields each.
    if (status >= kit::kNotCreatedOnOpen && !kit::KitFault().empty()) {
      std::cerr << index.given << ": " << line << ": status " << status << ": " << kit::KitFault()
                << "\n";
    }
  }
  // Closed as a station's program closes it: the changes it logged go into the files.
  kit::RunCommand("K\\1", status, record, key_offset);
  return 0;
}

std::string RecordList(const std::vector<uint32_t>& records) {
  constexpr size_t kMostListed = 20;
  std::string text;
  for (size_t i = 0; i < records.size() && i < kMostListed; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(records[i]);
  }
  if (records.size() > kMostListed) {
    text += " and " + std::to_string(records.size() - kMostListed) + " more";
  }
  return text;
}

// What became of a journal left beside the index, or nothing.
void TellJournal(const IndexName& index, const kit::LeftJournal& journal) {
  using Outcome = kit::LeftJournal::Outcome;
  std::string told;
  if (journal.outcome == Outcome::kRolledBack) {
    told = index.given + ": rolled back the journal " + journal.journal +
           " of a command that did not end: " + journal.summary;
  } else if (journal.outcome == Outcome::kKept) {
    told = index.given + ": the journal " + journal.journal +
           " belongs to a command that ended (the index holds all it wrote): marked spent, "
           "the change kept";
  } else if (journal.outcome == Outcome::kSetAside) {
    told = index.given + ": the journal " + journal.journal +
           (journal.damaged ? " is damaged (" : " was not written for the index as it stands (") +
           journal.why + "); it is kept as " + journal.kept_as + ", not applied";
  }
  if (told.empty()) return;
  std::cout << told << "\n";
  platform::LogEvent(platform::LogLevel::kNotice, told);
}

int Recover(const IndexName& index) {
  kit::LeftJournal journal;
  platform::Status status = kit::RecoverIndex(index.dos_path, &journal);
  TellJournal(index, journal);
  if (!status.ok()) {
    std::cerr << index.given << ": " << status.message() << "\n";
    return 1;
  }
  if (journal.outcome == kit::LeftJournal::Outcome::kNone) {
    std::cout << index.given << ": no journal left to roll back\n";
  }
  return 0;
}

// One shape option of repair into the shape; false on a bad value (usage) or a copy
// that cannot be read (said).
bool ShapeOption(int option, const std::string& value, kit::IndexShape* shape, bool* usage) {
  *usage = true;
  if (option == 'l' || option == 'k') {
    int number = 0;
    if (!ToNumber(value, &number) || number == 0) return false;
    (option == 'k' ? shape->key_count : shape->key_length) = number;
  } else if (option == 't') {
    if (value.size() != 1) return false;
    shape->key_type = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
  } else {
    std::string bytes;
    platform::Status read = platform::ReadHostFile(value, &bytes);
    platform::Status shaped = read.ok() ? kit::ShapeOfMapFile(bytes, shape) : read;
    if (read.ok() && !shaped.ok()) {
      read = platform::Status::OfKind(
          shaped.kind(), value + " does not say the shape of an index: " + shaped.message());
    }
    if (!read.ok()) {
      std::cerr << read.message() << "\n";
      *usage = false;
      return false;
    }
  }
  return true;
}

int Repair(const IndexName& index, const kit::IndexShape& shape) {
  kit::RepairReport report;
  platform::Status status = kit::RepairIndex(index.dos_path, &report, shape);
  TellJournal(index, report.journal);
  if (!status.ok()) {
    std::cerr << status.message() << "\n";
    if (status.kind() == platform::Status::Kind::kDamaged) {
      std::cerr << "Give the shape of the index: zeb-index repair " << index.given
                << " --key-length N --keys K --type A|I (text or integer keys), or read it "
                   "from a sound copy of its map file with --shape-from MAP\n";
    }
    return 1;
  }
  std::cout << index.given << ": rebuilt with " << report.records << " records (" << report.entries
            << " entries) in " << report.nodes << " nodes, " << report.depth << " levels, "
            << report.freed_records << " freed record numbers\n";
  if (report.outside_tree > 0) {
    std::cout << "  kept " << report.outside_tree
              << " entries that only nodes outside the tree still held\n";
  }
  if (report.unreadable_nodes > 0) {
    std::cout << "  " << report.unreadable_nodes
              << " nodes of the tree could not be read; their entries were looked for "
                 "elsewhere\n";
  }
  if (!report.lost_records.empty()) {
    std::cout << "  lost " << report.lost_records.size()
              << " records whose keys could not all be read: " << RecordList(report.lost_records)
              << "\n";
  }
  if (report.misnumbered_records > 0) {
    std::cout << "  left out " << report.misnumbered_records
              << " records numbered beyond any the index can have given out\n";
  }
  if (report.dropped_entries > 0) {
    std::cout << "  left out " << report.dropped_entries
              << " entries giving a record a second key of the same key number\n";
  }
  if (report.lost_records.empty() && report.misnumbered_records == 0 &&
      report.dropped_entries == 0) {
    std::cout << "  nothing was lost\n";
  }
  std::cout << "  the old files are kept as " << report.kept_as[0] << " and " << report.kept_as[1]
            << "\n";
  return 0;
}

// Standard error as it was, and each line written to it in the system log too.
class LoggedErrors : public std::streambuf {
 public:
  explicit LoggedErrors(std::streambuf* errors) : errors_(errors) {}
  ~LoggedErrors() override {
    if (!line_.empty()) platform::LogEvent(platform::LogLevel::kError, line_);
  }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (c == '\n') {
      platform::LogEvent(platform::LogLevel::kError, line_);
      line_.clear();
    } else {
      line_.push_back(static_cast<char>(c));
    }
    return errors_->sputc(static_cast<char>(c));
  }
  int sync() override { return errors_->pubsync(); }

 private:
  std::streambuf* errors_;
  std::string line_;
};

int Main(int argc, char** argv) {
  enum {
    kKeyLength = 'l',
    kKeys = 'k',
    kType = 't',
    kShapeFrom = 's',
    kVersion = 256,
    kHelpOption
  };
  static const option kOptions[] = {{"key-length", required_argument, nullptr, kKeyLength},
                                    {"keys", required_argument, nullptr, kKeys},
                                    {"type", required_argument, nullptr, kType},
                                    {"shape-from", required_argument, nullptr, kShapeFrom},
                                    {"version", no_argument, nullptr, kVersion},
                                    {"help", no_argument, nullptr, kHelpOption},
                                    {nullptr, 0, nullptr, 0}};
  kit::IndexShape shape;
  bool shaped = false;
  int chosen = 0;
  while ((chosen = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
    if (chosen == kVersion) return platform::PrintVersion("zeb-index");
    if (chosen == kHelpOption) return platform::PrintHelp(kHelp);
    if (chosen == '?') return Usage();
    bool usage = false;
    if (!ShapeOption(chosen, optarg, &shape, &usage)) return usage ? Usage() : 1;
    shaped = true;
  }
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.size() < 2) return Usage();
  const std::string command = args[0];
  bool single = command == "check" || command == "dump" || command == "run" || command == "recover";
  if (!(single && args.size() == 2) &&
      !(command == "create" && args.size() >= 3 && args.size() <= 5) &&
      !(command == "repair" && args.size() == 2)) {
    return Usage();
  }
  if (shaped && command != "repair") return Usage();
  IndexName index{args[1], ""};
  platform::SetLogStore(std::filesystem::path(index.given).parent_path().empty()
                            ? "."
                            : std::filesystem::path(index.given).parent_path().string());
  platform::Status named = platform::DosPathOfHostFile(index.given, &index.dos_path);
  if (!named.ok()) {
    std::cerr << named.message() << "\n";
    return 1;
  }
  if (command == "check") return Check(index);
  if (command == "dump") return Dump(index);
  if (command == "run") return Run(index);
  if (command == "recover") return Recover(index);
  if (command == "repair") return Repair(index, shape);
  return Create(index, std::vector<std::string>(args.begin() + 2, args.end()));
}

}  // namespace

int main(int argc, char** argv) {
  LoggedErrors errors(std::cerr.rdbuf());
  std::streambuf* plain = std::cerr.rdbuf(&errors);
  int status = Main(argc, argv);
  std::cerr.flush();
  std::cerr.rdbuf(plain);
  return status;
}
