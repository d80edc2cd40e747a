#pragma once

// The memory map of a QB5590-family board as the host, the compiler and the
// cluster program all see it. Every address in a compiled model is a byte
// offset from the start of a cluster's DDR window.

#include <cstdint>

namespace kova {

inline constexpr std::uint32_t CLUSTERS = 4;
inline constexpr std::uint32_t VXU_IN_CLUSTER = 4;
inline constexpr std::uint32_t VXU_BANKS = 8;
inline constexpr std::uint32_t VXU_BANK_SIZE = 0x10000;
inline constexpr std::uint32_t VXU_BANK_AREAS = 4;

inline constexpr std::uint32_t MEMORY_AREA_ADDRESS = 0x60000000;
inline constexpr std::uint32_t INTERPROC_AREA_START_ADDRESS = MEMORY_AREA_ADDRESS;
inline constexpr std::uint32_t MEMORY_AREA_SIZE = 0x20000000;
// The cluster CPU's private memory; the DDR window follows it.
inline constexpr std::uint32_t CPU_LOCAL_MEMORY_AREA_SIZE = 0x300000;
// Bytes of one cluster's DDR window.
inline constexpr std::uint32_t SDRAM_SIZE = MEMORY_AREA_SIZE - CPU_LOCAL_MEMORY_AREA_SIZE;
static_assert(SDRAM_SIZE == 0x1fd00000);

inline constexpr std::uint32_t CPU_DDR_ADDRESS[CLUSTERS] = {0x80300000, 0xa0300000, 0xc0300000,
                                                            0xe0300000};
inline constexpr std::uint32_t CCPU_DDR_ADDRESS = 0x60100000;
inline constexpr std::uint32_t CCPU_LOCAL_MEMORY_AREA_SIZE = 0x100000;
inline constexpr std::uint32_t TZB_BASE = 0x100000;

// Where the compiled model starts in a DDR window: the `model_header` field
// of the cluster's CPUInterproc record.
inline constexpr std::uint32_t MODEL_HEADER_OFFSET = 4160;

// Fewest output channels a unit's dense weight rows are padded to.
inline constexpr std::uint32_t MIN_DENSE_FILTERS = 8;

inline constexpr std::uint32_t PADDING_LEFT = 1;
inline constexpr std::uint32_t PADDING_RIGHT = 2;
inline constexpr std::uint32_t PADDING_TOP = 4;
inline constexpr std::uint32_t PADDING_BOTTOM = 8;

}  // namespace kova
