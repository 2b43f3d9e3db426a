/*
 * Edits one input field on the screen, from the first keystroke to the finished text. Field turns
 * the type code into a set of rules: the blank layout, the number of characters that fills it, the
 * column of each character and which keys it takes. EditField runs the key loop on those rules and
 * leaves it either with the name of a key found in the caller's tables, possible only while
 * nothing is typed, or with the typed text. Redisplay changes only what the screen shows; the
 * returned text stays as it was typed, without padding or date slashes.
 */
#include "toolkit/field_editor.h"

#include <climits>

#include "base/bcd_real.h"
#include "platform/terminal/backend.h"
#include "toolkit/format.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

namespace toolkit {
namespace {

// Caps the typed text whatever length the caller asks for; a longer field never counts as full and
// ends with Enter.
constexpr int kBufferLimit = 66;
constexpr int kEnter = 13;
constexpr int kBackspace = 8;

// kOther: a type the editor does not know; it shows length underscores and takes
// nothing but Enter and table keys.
enum class Kind {
  kText,
  kYesNo,
  kKeysOnly,
  kDate,
  kWhole,
  kSignedWhole,
  kDecimal,
  kSignedDecimal,
  kOther
};

// What a field type accepts and how it is laid out.
struct Field {
  Kind kind = Kind::kText;
  int length = 0;
  int decimals = 0;

  // Type codes match exactly, including case; "PF" and "PR" behave alike, as do "F" and "R".
  Field(std::string_view type, int field_length, int field_decimals)
      : length(field_length), decimals(field_decimals) {
    if (type == "A") {
      kind = Kind::kText;
    } else if (type == "L") {
      kind = Kind::kYesNo;
    } else if (type == "K") {
      kind = Kind::kKeysOnly;
    } else if (type == "D") {
      kind = Kind::kDate;
    } else if (type == "PI") {
      kind = Kind::kWhole;
    } else if (type == "I") {
      kind = Kind::kSignedWhole;
    } else if (type == "PF" || type == "PR") {
      kind = Kind::kDecimal;
    } else if (type == "F" || type == "R") {
      kind = Kind::kSignedDecimal;
    } else {
      kind = Kind::kOther;
    }
  }

  // Signed kinds get one more cell for the minus sign: length 5 with 2 decimals shows "_____.__"
  // for "PF" and "______.__" for "F".
  std::string Template() const {
    switch (kind) {
      case Kind::kYesNo:
      case Kind::kKeysOnly:
        return "_";
      case Kind::kDate:
        return "__/__/__";
      case Kind::kSignedWhole:
        return Underscores(length + 1);
      case Kind::kDecimal:
        return Underscores(length) + Fraction();
      case Kind::kSignedDecimal:
        return Underscores(length + 1) + Fraction();
      default:
        return Underscores(length);
    }
  }

  // The count of characters that fills the field.
  int FullCount() const {
    switch (kind) {
      case Kind::kKeysOnly:
        // Out of reach, so a keys-only field never counts as full.
        return INT_MAX;
      case Kind::kDate:
        return 6;
      case Kind::kSignedWhole:
        return length + 1;
      case Kind::kDecimal:
        // The extra 1 is the point, which is typed and kept like a digit: length 5 with 2 decimals
        // is full at 8 characters, as in "12345.67".
        return length + decimals + 1;
      case Kind::kSignedDecimal:
        return length + decimals + 2;
      default:
        return length;
    }
  }

  // Screen column of the count-th character (from 1); a date skips its slashes.
  int Place(int col, int count) const {
    // With col 10 the six date digits go to columns 10, 11, 13, 14, 16 and 17; the slashes hold 12
    // and 15.
    if (kind != Kind::kDate || count <= 2) return col + count - 1;
    return count <= 4 ? col + count : col + count + 1;
  }

  // The character as it is kept, or -1 when the field refuses it after typed.
  int Accept(int ch, const std::string& typed) const {
    bool digit = ch >= '0' && ch <= '9';
    switch (kind) {
      case Kind::kText:
        return ch >= 32 && ch <= 125 ? ch : -1;
      case Kind::kYesNo:
        if (ch == 'y') ch = 'Y';
        if (ch == 'n') ch = 'N';
        return ch == 'Y' || ch == 'N' ? ch : -1;
      case Kind::kDate:
      case Kind::kWhole:
        return digit ? ch : -1;
      case Kind::kSignedWhole:
        return (digit || ch == '-') && NumberTakes(ch, typed) ? ch : -1;
      case Kind::kDecimal:
        return (digit || ch == '.') && NumberTakes(ch, typed) ? ch : -1;
      case Kind::kSignedDecimal:
        return (digit || ch == '-' || ch == '.') && NumberTakes(ch, typed) ? ch : -1;
      case Kind::kKeysOnly:
      case Kind::kOther:
        return -1;
    }
    return -1;
  }

 private:
  // A negative count must become 0 here, because std::string would take it as a huge size.
  static std::string Underscores(int count) { return std::string(count > 0 ? count : 0, '_'); }
  std::string Fraction() const { return decimals > 0 ? "." + Underscores(decimals) : ""; }

  // A minus sign only first, one point, at most length digits before the point and
  // decimals after it.
  bool NumberTakes(int ch, const std::string& typed) const {
    // Counts afresh from the typed text on each key, so Backspace needs no bookkeeping. With
    // length 3 and 2 decimals, after "123" another digit is refused, but a point is taken and then
    // two more digits.
    bool point = false;
    int before = 0;
    int after = 0;
    for (char c : typed) {
      if (c == '.') {
        point = true;
      } else if (c >= '0' && c <= '9') {
        ++(point ? after : before);
      }
    }
    if (ch == '-') return typed.empty();
    if (ch == '.') return !point;
    return point ? after < decimals : before < length;
  }
};

// The value shown again in its field's layout after Enter or a full field.
std::string Redisplay(const Field& field, const std::string& value) {
  switch (field.kind) {
    case Kind::kDate:
      // Needs all six digits, since substr throws when it starts past the end; the key loop lets a
      // date finish only with six. "170395" shows as "17/03/95".
      return value.substr(0, 2) + "/" + value.substr(2, 2) + "/" + value.substr(4, 2);
    case Kind::kText:
      return field.length > 1 ? FormatLeft(kFormatText, field.length, 0, value) : value;
    case Kind::kWhole:
      return FormatRight(kFormatNumberText, field.length, 0, value);
    case Kind::kSignedWhole:
      return FormatRight(kFormatNumberText, field.length + 1, 0, value);
    case Kind::kDecimal:
    case Kind::kSignedDecimal: {
      // The signed kind is one cell wider, matching the sign cell in Template.
      int width = field.kind == Kind::kDecimal ? field.length : field.length + 1;
      if (field.decimals == 0) return FormatRight(kFormatNumberText, width, 0, value);
      std::string shown;
      base::BcdReal number = base::BcdReal::Parse(value);
      FormatDecimal(shown, width, field.decimals, number);
      return shown;
    }
    default:
      return value;
  }
}

// The next keystroke as a code text: "65" for A, "072" for Up.
std::string ReadCode() {
  // A first read of 0 announces an extended key, whose own code comes with the second read. The
  // leading "0" keeps it apart from an ordinary key with the same number.
  int key = platform::ReadKey();
  if (key != 0) return std::to_string(key);
  return "0" + std::to_string(platform::ReadKey());
}

}  // namespace

Entry EditField(int col, int row, std::string_view type, int length, int decimals,
                std::string_view pending, const FieldOptions& options) {
  // Row 24 is moved to 25, and the returned Entry carries the row actually used.
  if (row == 24) row = 25;
  Field field(type, length, decimals);
  std::string typed;
  PrintColor(row, col, "", Color::kBright);
  PrintAt(row, col, field.Template());
  PrintAt(row, col, "");

  std::string next_code;
  // Only the first pending character is used, as if it were the first key pressed. The unsigned
  // cast keeps characters above 127 from giving a negative code.
  if (!pending.empty()) next_code = std::to_string(static_cast<unsigned char>(pending[0]));

  int full = field.FullCount();
  for (;;) {
    std::string code = next_code.empty() ? ReadCode() : next_code;
    next_code.clear();
    bool extended = code.size() == 3 && code[0] == '0';
    // Extended keys count only as table keys, so they are ignored once text is typed or when there
    // are no tables.
    if (extended && (!typed.empty() || options.key_tables.empty())) continue;
    if (typed.empty()) {
      std::string name;
      // The tables are asked before Enter, Backspace and ordinary characters, so in an empty field
      // they can claim any of these.
      if (TranslateKey(options.key_tables, code, name)) return {.key = name, .row = row};
      // Without this, an Up key missing from the tables ("072") would be read below as 72, the
      // letter H.
      if (extended) continue;
    }
    if (field.kind == Kind::kKeysOnly) continue;
    int ch = std::stoi(code);
    if (ch == kEnter) {
      // Enter is ignored until a date has six digits; the other kinds may end empty.
      if (field.kind == Kind::kDate && typed.size() != 6) continue;
      break;
    }
    if (ch == kBackspace) {
      if (!typed.empty()) {
        // The column is worked out before pop_back, while the size still points at the character
        // being removed.
        int place = field.Place(col, static_cast<int>(typed.size()));
        typed.pop_back();
        PrintAt(row, place, "_");
        PrintAt(row, place, "");
      }
      continue;
    }
    int count = static_cast<int>(typed.size());
    // A full field refuses further characters but stays open to Backspace and Enter when auto_exit
    // is off.
    int kept = count < full && count < kBufferLimit ? field.Accept(ch, typed) : -1;
    if (kept >= 0) {
      typed.push_back(static_cast<char>(kept));
      ++count;
      int place = field.Place(col, count);
      PrintAt(row, place, options.echo ? std::string(1, static_cast<char>(kept)) : std::string());
      if (field.kind == Kind::kDate && (count == 2 || count == 4)) PrintAt(row, place + 1, "/");
      if (count >= full) PrintAt(row, place, "");
    }
    // A number shorter than its full count still needs Enter: with length 5 and 2 decimals,
    // "12.34" has 5 of 8 characters.
    if (options.auto_exit && count >= full) break;
  }

  // Without echo the final redisplay is skipped too, otherwise it would reveal the hidden text.
  if (options.echo) {
    PrintColor(row, col, "", Color::kBright);
    PrintAt(row, col, Redisplay(field, typed));
    PrintColor(row, col, "", Color::kBright);
  }
  return {.text = typed, .row = row};
}

Entry InputField(int col, int row, std::string_view type, int length, int decimals,
                 const FieldOptions& options) {
  return EditField(col, row, type, length, decimals, "", options);
}

}  // namespace toolkit
