// The command entry: takes a command text apart, finds its slot, and runs the
// command as one unit on the slot's index (Begin, the search or update, then
// Commit when it succeeded and Abandon when it failed).
#include "data/indexkit/kit.h"

#include <array>

#include "data/indexkit/request.h"

namespace data::indexkit {
namespace {

struct Kit {
  std::array<Slot, kSlotCount> slots;
  bool network = false;
  platform::Status fault;
  std::string fault_file;
  std::string notice;
  uint8_t memory[kMemorySize] = {};
};

Kit& TheKit() {
  static Kit kit;
  return kit;
}

// Relies on the numbering of the statuses: any value from kNoMatch to kNoRecords counts as an
// answer, not a failure, and OnSlot then commits and leaves the fault alone. A new failure status
// must stay outside that range.
bool IsSearchOutcome(int status) {
  return status >= kNoMatch && status <= kNoRecords;
}

// Where each command keeps its slot and how many fields it takes.
struct Form {
  // Counted from 0 after the letter. It must be less than min_fields, or OnSlot would index a
  // field that was not given; V breaks this rule and gets its own handling there.
  int slot_field;
  int min_fields;
  int max_fields;
  int (*run)(Request&);
};

bool FormOf(char letter, Form* form) {
  switch (letter) {
    case 'G':
      *form = {1, 3, 3, Search};
      return true;
    case 'A':
      *form = {2, 4, 4, Search};
      return true;
    case 'N':
      *form = {0, 1, 1, Search};
      return true;
    case 'F':
    case 'L':
      *form = {1, 2, 2, Search};
      return true;
    case 'I':
    case 'B':
      *form = {0, 1, kMaxFields, Insert};
      return true;
    case 'D':
      *form = {2, 3, kMaxFields, Delete};
      return true;
    case 'R':
      *form = {2, 5, 5, Replace};
      return true;
    case 'V':  // V\keyno\slot\key, or V\slot to go on
      *form = {1, 1, 3, List};
      return true;
    default:
      return false;
  }
}

// The searches and the list change nothing: they share the command lock with other
// stations' readers.
bool OnlyReads(const Form& form) {
  // A command whose handler is not named here begins with the intent to change, so a new one that
  // just reads must be added to share the lock.
  return form.run == Search || form.run == List;
}

// A command refused: what went wrong, of its kind, and the index file it was about.
Result Refuse(int status, platform::Status fault, std::string file) {
  TheKit().fault = std::move(fault);
  TheKit().fault_file = std::move(file);
  return Result{status, 0, 0};
}

// A command text the kit will not run (a plain failure, about no index file).
Result Refuse(int status, std::string fault) {
  return Refuse(status, KitFound(status, std::move(fault)), "");
}

// Turns the slot number into an array index, "7" into 6, and gives -1 for 0 or a field ParseNumber
// refuses.
int SlotIndex(std::string_view field) {
  uint32_t slot = 0;
  if (!ParseNumber(field, kSlotCount, &slot) || slot < 1) return -1;
  return static_cast<int>(slot) - 1;
}

Result OnSlot(const CommandText& text, const Form& form) {
  Kit& kit = TheKit();
  int slot_field = text.letter == 'V' && text.field_count == 1 ? 0 : form.slot_field;
  if (text.letter == 'V' && text.field_count == 2) {
    return Refuse(kBadCommand, "the list command is V\\keyno\\slot\\key or V\\slot");
  }
  int index = SlotIndex(text.fields[static_cast<size_t>(slot_field)]);
  if (index < 0) return Refuse(kBadCommand, "slots are numbered 1 to 20");
  Slot& slot = kit.slots[static_cast<size_t>(index)];
  if (!slot.file.is_open()) {
    return Refuse(kUnopenedFile, "slot " + std::to_string(index + 1) + " is not open");
  }
  Request request{text, index, slot, slot.file, kit.memory, Tree(slot.file), Result{}};
  int status = slot.file.Begin(
      kit.network, OnlyReads(form) ? IndexFile::Intent::kRead : IndexFile::Intent::kChange);
  kit.notice = slot.file.TakeNotice();
  if (status == kOk) status = form.run(request);
  if (status == kOk || IsSearchOutcome(status)) {
    int written = slot.file.Commit();
    if (written != kOk) status = written;
    // Without the network the lock is first taken to write: what it found is said too.
    std::string found = slot.file.TakeNotice();
    if (!found.empty()) kit.notice = found;
  } else {
    slot.file.Abandon();
  }
  if (status != kOk && !IsSearchOutcome(status)) {
    slot.file.Pause();  // its message waits for the operator
    return Refuse(status, slot.file.fault_status(), slot.file.index_host_path());
  }
  request.result.status = status;
  return request.result;
}

Result SetMode(const CommandText& text) {
  if (text.field_count != 1 || (text.fields[0] != "0" && text.fields[0] != "2")) {
    return Refuse(kBadCommand, "network modes are 0 and 2");
  }
  // Passed to Open and to each Begin, so slots that are already open follow the new mode from
  // their next command on.
  TheKit().network = text.fields[0] == "2";
  return Result{};
}

Result OpenSlot(const CommandText& text) {
  int index = text.field_count == 2 ? SlotIndex(text.fields[1]) : -1;
  if (index < 0) return Refuse(kBadCommand, "the open command is O\\path\\slot");
  Slot& slot = TheKit().slots[static_cast<size_t>(index)];
  slot.has_cursor = false;
  int status = slot.file.Open(text.fields[0], TheKit().network);
  TheKit().notice = slot.file.TakeNotice();
  if (status == kOk) return Result{};
  // The file as this machine names it, once the name could be made out.
  const std::string& host = slot.file.index_host_path();
  return Refuse(status, slot.file.fault_status(),
                host.empty() ? std::string(text.fields[0]) : host);
}

Result CloseSlot(const CommandText& text) {
  int index = text.field_count == 1 ? SlotIndex(text.fields[0]) : -1;
  if (index < 0) return Refuse(kBadCommand, "the close command is K\\slot");
  Slot& slot = TheKit().slots[static_cast<size_t>(index)];
  if (!slot.file.is_open()) {
    return Refuse(kNotPresentWhenClosed, "slot " + std::to_string(index + 1) + " is not open");
  }
  slot.file.Close();
  slot.has_cursor = false;
  return Result{};
}

Result Run(std::string_view command) {
  CommandText text;
  if (!SplitCommand(command, &text)) return Refuse(kBadCommand, "not a command text");
  // These three manage the mode and the slots themselves and check their own fields; the other
  // letters need an open index and go through FormOf.
  switch (text.letter) {
    case 'Y':
      return SetMode(text);
    case 'O':
      return OpenSlot(text);
    case 'K':
      return CloseSlot(text);
    default:
      break;
  }
  Form form;
  // The field count is settled before OnSlot picks the slot field by its position.
  if (!FormOf(text.letter, &form) || text.field_count < form.min_fields ||
      text.field_count > form.max_fields) {
    return Refuse(kBadCommand, "not a command text");
  }
  return OnSlot(text, form);
}

}  // namespace

void RunCommand(std::string_view command, int16_t& status, int16_t& record, uint16_t& key_offset) {
  // Cleared first, so a notice belongs to the command that raised it, even if this one is refused
  // before reaching a file.
  TheKit().notice.clear();
  Result result = Run(command);
  status = static_cast<int16_t>(result.status);
  // Keeps the low 16 bits, so record 40000 comes out as -25536; a caller gets 40000 back by
  // reading the value as unsigned.
  record = static_cast<int16_t>(static_cast<uint16_t>(result.record & 0xFFFF));
  key_offset = result.key_offset;
}

// Points into the one static Kit, so the address stays the same while later commands may change
// the contents.
const uint8_t* MemoryArea() {
  return TheKit().memory;
}

const std::string& KitFault() {
  return TheKit().fault.message();
}

platform::Status::Kind KitFaultKind() {
  return TheKit().fault.kind();
}

const std::string& KitFaultFile() {
  return TheKit().fault_file;
}

const std::string& KitNotice() {
  return TheKit().notice;
}

// Closes the slots and returns to the mode the kit starts in; the fault texts, the notice and the
// memory area keep what they hold.
void ResetKit() {
  Kit& kit = TheKit();
  for (Slot& slot : kit.slots) {
    slot.file.Close();
    slot.has_cursor = false;
  }
  kit.network = false;
}

SearchRun::SearchRun() {
  for (Slot& slot : TheKit().slots) {
    if (slot.file.is_open()) slot.file.KeepSearchesTogether(true);
  }
}

SearchRun::~SearchRun() {
  for (Slot& slot : TheKit().slots) slot.file.KeepSearchesTogether(false);
}

uint64_t SearchRun::LocksTaken() const {
  uint64_t taken = 0;
  for (const Slot& slot : TheKit().slots) taken += slot.file.locks_taken();
  return taken;
}

void SearchRun::Pause() {
  for (Slot& slot : TheKit().slots) slot.file.Pause();
}

}  // namespace data::indexkit
