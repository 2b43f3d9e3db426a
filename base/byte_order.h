// Byte order of the suite's stored numbers: one coder for every file. The suite
// keeps its 16- and 32-bit numbers least significant byte first (item records,
// the money fields, the access table, the index's map file and node links); the
// index entries alone keep their record numbers most significant byte first, so
// that entries compare in key order byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline uint16_t GetLittle16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void PutLittle16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline uint32_t GetLittle32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLittle32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetBig32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void PutBig32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The same numbers in byte strings (records read from files): bytes at .. at + 1
// (or + 3), which the caller has checked lie inside the string.
inline uint16_t GetLittle16(std::string_view bytes, size_t at) {
  return GetLittle16(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

inline uint32_t GetLittle32(std::string_view bytes, size_t at) {
  return GetLittle32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

// Two or four bytes holding value, to append to a record.
inline std::string Little16(uint16_t value) {
  std::string bytes(2, '\0');
  PutLittle16(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

inline std::string Little32(uint32_t value) {
  std::string bytes(4, '\0');
  PutLittle32(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

}  // namespace base
