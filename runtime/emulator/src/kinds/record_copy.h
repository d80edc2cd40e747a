#pragma once

// A kind's copy of its record, taken from words the builder bounded.

#include <cstdint>
#include <cstring>
#include <span>

namespace kova::emulator {

template <typename Record>
Record CopyRecord(std::span<const std::uint32_t> words) {
  Record record;
  std::memcpy(&record, words.data(), sizeof(Record));
  return record;
}

}  // namespace kova::emulator
