#include "kova/model_parts.h"

#include "kova/crc32.h"
#include "kova/ddr.h"

namespace kova {

namespace {

// Bytes a model may occupy: the window less the shared record before it.
constexpr std::uint64_t kRoomForModel = SDRAM_SIZE - MODEL_HEADER_OFFSET;

// A part of `length` bytes at byte `offset` of a model of `available` bytes.
// Parts are whole 8-byte units, so the next part's header stays aligned.
bool PartFits(std::uint64_t offset, std::uint64_t length, std::uint64_t available) {
  return length >= ddr::MODEL_HEADER_FIXED_SIZE && length % 8 == 0 && length <= kRoomForModel &&
         offset + length <= available;
}

const ddr::ModelHeader* HeaderAt(const std::uint32_t* model, std::uint64_t offset) {
  return reinterpret_cast<const ddr::ModelHeader*>(reinterpret_cast<const std::uint8_t*>(model) +
                                                   offset);
}

// The cluster program runs `functions` headers, reached through the table:
// at least one (none would end the program at its first frame while the
// host still waits on it), each inside the part that is copied.
bool FunctionsFit(const ddr::ModelHeader& header, std::uint32_t length) {
  if (header.functions == 0) return false;
  if (ddr::ModelHeaderBytes(header.functions) > length) return false;
  for (std::uint32_t k = 0; k < header.functions; ++k) {
    const std::uint64_t at = header.func_header_table[k].item_address;
    if (at < MODEL_HEADER_OFFSET || at - MODEL_HEADER_OFFSET > length - sizeof(ddr::FuncHeader))
      return false;
  }
  return true;
}

bool CrcMatches(const std::uint32_t* model, std::uint32_t words) {
  return ModelCrc32(model, words) == model[0];
}

}  // namespace

bool LocateModelParts(const std::uint32_t* const* models, const std::uint32_t* sizes,
                      ModelSet& set) {
  set = {};
  // The flag is read only from a model long enough to hold its header.
  const std::uint64_t first_bytes = std::uint64_t{sizes[0]} * 4;
  set.is_multi_unit = models[0] != nullptr && first_bytes >= ddr::MODEL_HEADER_FIXED_SIZE &&
                      HeaderAt(models[0], 0)->is_multi_unit != 0;

  if (!set.is_multi_unit) {
    for (std::uint32_t i = 0; i < CLUSTERS; ++i) {
      if (models[i] == nullptr || sizes[i] == 0) continue;
      const std::uint64_t available = std::uint64_t{sizes[i]} * 4;
      if (!CrcMatches(models[i], sizes[i]) || available < ddr::MODEL_HEADER_FIXED_SIZE) {
        return false;
      }
      const ddr::ModelHeader* header = HeaderAt(models[i], 0);
      if (!PartFits(0, header->total_length, available) ||
          !FunctionsFit(*header, header->total_length)) {
        return false;
      }
      set.units[i] = {header, header->total_length};
    }
    // Every function header, before any cluster turns its offsets into pointers.
    return FunctionHeadersFit(set.units, set.is_multi_unit);
  }

  if (!CrcMatches(models[0], sizes[0])) return false;
  std::uint64_t offset = 0;
  for (std::uint32_t i = 0; i < CLUSTERS; ++i) {
    if (offset + ddr::MODEL_HEADER_FIXED_SIZE > first_bytes) return false;
    const ddr::ModelHeader* header = HeaderAt(models[0], offset);
    const std::uint32_t length = i == 0 ? header->total_length : header->header_length;
    if (!PartFits(offset, length, first_bytes) || !FunctionsFit(*header, length)) {
      return false;
    }
    set.units[i] = {header, length};
    offset += length;
  }
  return FunctionHeadersFit(set.units, set.is_multi_unit);
}

}  // namespace kova
