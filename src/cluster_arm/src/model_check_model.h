#pragma once

// What the header checks share: the parts of one model seen as the windows
// they will be copied into, and arithmetic that cannot wrap.

#include <cstdint>
#include <vector>

#include "kova/function_footprint.h"
#include "kova/gathered_size.h"
#include "kova/model_check.h"
#include "kova/saturating.h"

namespace kova::model_check {

// Sums and products saturate: a crafted size that would wrap becomes one
// too big for any window.
using saturating::Add;
using saturating::Multiply;

// Floats from the first of `lines` lines, `step` floats apart, to the end
// of the last line of `line_floats` floats; 0 for no lines.
std::uint64_t LinesFloats(std::uint64_t lines, std::uint64_t step, std::uint64_t line_floats);

// Bytes [begin, end) of a window, as offsets from its start.
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  // `floats` floats from window offset `address`.
  bool Holds(std::uint64_t address, std::uint64_t floats) const;
  // The same from `shift` floats (maybe negative) past `address`.
  bool HoldsShifted(std::uint64_t address, std::int64_t shift, std::uint64_t floats) const;
};

// One model's parts, checked part by part. In a multi-unit model the four
// parts run together and reach each other's headers; otherwise each part is
// a model of its own.
struct Model {
  const ModelPart* parts;  // 4 for a multi-unit model, else the one part
  bool is_multi_unit;
  std::uint32_t functions;
  Range constants;  // unit 0's constant data; the other units copy from it
  Range tensors;    // where buffers may lie: behind unit 0's constants

  std::uint32_t Units() const { return is_multi_unit ? CLUSTERS : 1; }
  const ddr::FuncHeader& Header(std::uint32_t unit, std::uint32_t number) const;

  // Floats of function `number`'s result gathered from the clusters that
  // hold it, as the cluster program collects outputs and operands; `unit`
  // is the part of a single-unit model.
  std::uint64_t GatheredFloats(std::uint32_t unit, std::uint32_t number) const;
};

using ddr::BufferFloats;
using ddr::DataOffsetFloats;
using ddr::LineFloats;

// What a kernel reads of a constant, and what a cluster copies of it into
// its own window, lies among unit 0's constant data: the compiler stores
// every block padded to what is read of it, so no copy lands on a tensor.
bool ConstantFits(const Model& model, std::uint64_t address, std::uint64_t floats);
// The same for a constant that may be absent (address 0).
bool OptionalConstantFits(const Model& model, std::uint64_t address, std::uint64_t floats);

// The rules of the header's kind, over its operands and constants; the rows
// of the header and of every operand are already known to lie in the
// window. `room` holds the buffer's floats and grows to cover whatever the
// kind writes behind it; the caller checks it from `substrate` on.
bool KindFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
              std::uint64_t& room);

// The rules of the kernel kinds (convolution and pooling), of which
// KindFits is one.
bool KernelFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header);

// Footprints (window offsets each function's buffer, the writes behind it
// and its output copy span, in function order) of the buffers that are
// alive at the same time do not overlap.
bool LiveBuffersApart(const Model& model, std::uint32_t unit, const std::vector<Range>& footprints);

// The unit's input and output tables list exactly the functions the
// compiler lists, and hold every tensor the host writes or reads.
bool TensorTablesMatch(const Model& model, std::uint32_t unit);

}  // namespace kova::model_check
