#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace kova {

// How addresses and floats travel in a remote call's parameters.
inline std::size_t AddressValue(const void* address) { return reinterpret_cast<std::size_t>(address); }
inline std::size_t FloatValue(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace kova
