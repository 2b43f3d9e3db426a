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
//
// FILE is a DOS path, as the stations name it; the map file lies beside it.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include "data/indexkit/checker.h"
#include "data/indexkit/create.h"
#include "data/indexkit/kit.h"
#include "data/indexkit/map_header.h"
#include "platform/files.h"

namespace {

namespace kit = data::indexkit;

int Usage() {
  std::cerr << "usage: zeb-index check FILE\n"
               "       zeb-index dump FILE\n"
               "       zeb-index create FILE KEYLENGTH [KEYS [TYPE]]\n"
               "       zeb-index run FILE\n";
  return 2;
}

int Check(const std::string& file) {
  kit::CheckReport report = kit::CheckIndex(file);
  for (const std::string& fault : report.faults) std::cout << file << ": " << fault << "\n";
  if (!report.ok()) return 1;
  std::cout << file << ": ok, " << report.records << " records, " << report.tree_nodes
            << " nodes in " << report.depth << " levels, " << report.free_nodes << " free nodes, "
            << report.freed_records << " freed record numbers\n";
  return 0;
}

int Dump(const std::string& file) {
  std::vector<kit::DumpEntry> entries;
  std::string fault;
  bool sound = kit::DumpIndex(file, &entries, &fault);
  for (const kit::DumpEntry& entry : entries) {
    std::cout << entry.key_number << "\t" << entry.key << "\t" << entry.record << "\n";
  }
  if (sound) return 0;
  std::cerr << file << ": " << fault << "\n";
  return 1;
}

bool ToNumber(const std::string& text, int* value) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = std::stoi(text);
  return true;
}

int Create(int argc, char** argv) {
  std::string file = argv[2];
  int key_length = 0;
  int keys = 1;
  char type = 'A';
  if (!ToNumber(argv[3], &key_length) || (argc > 4 && !ToNumber(argv[4], &keys))) return Usage();
  if (argc > 5) {
    std::string given = argv[5];
    if (given.size() != 1) return Usage();
    type = static_cast<char>(std::toupper(static_cast<unsigned char>(given[0])));
  }
  if (platform::FileExists(file)) {
    std::cerr << file << " already exists; remove it first to make a new index there\n";
    return 1;
  }
  platform::Status status = kit::CreateIndex(file, key_length, keys, type);
  if (!status.ok()) {
    std::cerr << status.message() << "\n";
    return 1;
  }
  return 0;
}

int Run(const std::string& file) {
  int16_t status = 0;
  int16_t record = 0;
  uint16_t key_offset = 0;
  kit::RunCommand("Y\\2", status, record, key_offset);
  kit::RunCommand("O\\" + file + "\\1", status, record, key_offset);
  if (status != 0) {
    std::cerr << file << ": cannot open (status " << status << "): " << kit::KitFault() << "\n";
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
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  if (command == "check" && argc == 3) return Check(argv[2]);
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  if (command == "run" && argc == 3) return Run(argv[2]);
  if (command == "create" && argc >= 4 && argc <= 6) return Create(argc, argv);
  return Usage();
}
