#include "model_check_model.h"

#include <limits>

namespace kova::model_check {

namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// A tensor of one row is held whole by every cluster of a multi-unit model
// and so is a flatten; dense results are split by channels.
bool HeldWholeByEveryCluster(const ddr::FuncHeader& header) {
  if (header.type == ddr::dense) return false;
  if (header.type == ddr::flatten) return true;
  return header.side_height == 1;
}

// Floats per stored pixel as the clusters gather a result.
std::uint64_t GatheredPixelFloats(const ddr::FuncHeader& header) {
  if (header.type == ddr::dense) return static_cast<const ddr::DenseHeader&>(header).cluster_output_aligned_channels;
  if (header.type == ddr::flatten) return static_cast<const ddr::FlattenHeader&>(header).cluster_output_channels;
  return header.aligned_channels;
}

}  // namespace

std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? kSaturated : sum;
}

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? kSaturated : product;
}

std::uint64_t Multiply(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return Multiply(Multiply(a, b), c); }

std::uint64_t LinesFloats(std::uint64_t lines, std::uint64_t step, std::uint64_t line_floats) {
  if (lines == 0 || line_floats == 0) return 0;
  return Add(Multiply(lines - 1, step), line_floats);
}

bool Range::Holds(std::uint64_t address, std::uint64_t floats) const {
  const std::uint64_t bytes = Multiply(floats, sizeof(float));
  return address >= begin && address <= end && bytes <= end - address;
}

bool Range::HoldsShifted(std::uint64_t address, std::int64_t shift, std::uint64_t floats) const {
  // Window offsets and i32 shifts stay far from the limits of i64.
  if (address > end) return false;
  const std::int64_t start = static_cast<std::int64_t>(address) + shift * static_cast<std::int64_t>(sizeof(float));
  return start >= 0 && Holds(static_cast<std::uint64_t>(start), floats);
}

const ddr::FuncHeader& Model::Header(std::uint32_t unit, std::uint32_t number) const {
  const ddr::ModelHeader& part = *parts[unit].header;
  const std::uint64_t offset = part.func_header_table[number].item_address - MODEL_HEADER_OFFSET;
  return *reinterpret_cast<const ddr::FuncHeader*>(reinterpret_cast<const std::uint8_t*>(&part) + offset);
}

std::uint64_t Model::GatheredFloats(std::uint32_t unit, std::uint32_t number) const {
  const std::uint32_t clusters = is_multi_unit && !HeldWholeByEveryCluster(Header(0, number)) ? CLUSTERS : 1;
  std::uint64_t floats = 0;
  for (std::uint32_t k = 0; k < clusters; ++k) {
    const ddr::FuncHeader& header = Header(is_multi_unit ? k : unit, number);
    floats = Add(floats, Multiply(header.height, header.side_width, GatheredPixelFloats(header)));
  }
  return floats;
}

std::uint64_t LineFloats(const ddr::FuncHeader& header) {
  return Multiply(header.substrate_width, header.aligned_channels);
}

std::uint64_t DataOffsetFloats(const ddr::FuncHeader& header) {
  return Multiply(Add(Multiply(header.substrate_top, header.substrate_width), header.substrate_left),
                  header.aligned_channels);
}

std::uint64_t BufferFloats(const ddr::FuncHeader& header) {
  return Multiply(header.substrate_height, LineFloats(header));
}

}  // namespace kova::model_check
