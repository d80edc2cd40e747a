/*
 * Formats the value parts of refusal texts: per-channel counts, shapes and sizes.
 */
#include "qb5590/refusal_rules.h"

#include <cstdio>

namespace kova::qb5590 {

std::string PerChannelRule(const char* what, std::uint32_t channels, const float* values,
                           std::int64_t count) {
  // A null array reads as "none", whatever count holds.
  return "one " + std::string(what) + " per output channel (" + std::to_string(channels) +
         "), and the node has " + (values == nullptr ? "none" : std::to_string(count));
}

std::string ShapeText(std::uint64_t channels, std::uint64_t height, std::uint64_t width) {
  return std::to_string(channels) + " channels, " + std::to_string(height) + " high, " +
         std::to_string(width) + " wide";
}

std::string ShapeText(const ddr::FuncHeader& header) {
  return ShapeText(header.channels, header.side_height, header.side_width);
}

std::string BytesText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // Sizes below 1048576 bytes print exactly, and larger ones print one decimal of MiB, so 3670016
  // bytes gives "3.5 MiB".
  if (bytes < kMiB) return std::to_string(bytes) + " bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
  return text;
}

}  // namespace kova::qb5590
