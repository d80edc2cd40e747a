#pragma once

// Rule texts several QB5590 steps give after a refusal's own text
// (refusal_tail.h): what the board takes, and the node's value.

#include <cstdint>
#include <string>

#include <kova/model_format.h>

namespace kova::qb5590 {

// "one bias per output channel (16), and the node has 8".
std::string PerChannelRule(const char* what, std::uint32_t channels, const float* values,
                           std::int64_t count);
// "4 channels, 8 high, 16 wide".
std::string ShapeText(std::uint64_t channels, std::uint64_t height, std::uint64_t width);
std::string ShapeText(const ddr::FuncHeader& header);
// Bytes as a person reads them: "3.5 MiB" above a MiB, else bytes.
std::string BytesText(std::uint64_t bytes);

}  // namespace kova::qb5590
