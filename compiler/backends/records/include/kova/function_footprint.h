#pragma once

// How much of the window a function writes from its buffer's start: its
// buffer, and behind it what the cluster program keeps there while the
// function runs. The compiler's planner gives every function this much
// room, and the model check holds every buffer to it; both ask here.

#include <algorithm>
#include <cstdint>

#include "kova/function_kinds.h"
#include "kova/memory_map.h"
#include "kova/model_format.h"
#include "kova/saturating.h"

namespace kova::ddr {

// Floats of one stored line.
constexpr std::uint64_t LineFloats(const FuncHeader& header) {
  return saturating::Multiply(header.substrate_width, header.aligned_channels);
}

// Floats from a buffer's start to its first valid pixel, `data`.
constexpr std::uint64_t DataOffsetFloats(const FuncHeader& header) {
  using saturating::Add;
  using saturating::Multiply;
  return Multiply(
      Add(Multiply(header.substrate_top, header.substrate_width), header.substrate_left),
      header.aligned_channels);
}

// Floats of a header's buffer: the stored rows of its stored lines.
constexpr std::uint64_t BufferFloats(const FuncHeader& header) {
  return saturating::Multiply(header.substrate_height, LineFloats(header));
}

// Whether the kind copies its operand, gathered from every cluster, into
// the window behind its buffer.
constexpr bool GathersOperandBehindBuffer(std::uint32_t type, bool is_multi_unit) {
  const FunctionKind* kind = FindFunctionKind(type);
  if (kind == nullptr) return false;
  return kind->operand_copy == OperandCopy::behind_buffer ||
         (kind->operand_copy == OperandCopy::behind_buffer_when_multi_unit && is_multi_unit);
}

// Floats from a function's buffer start to the end of what it writes there
// and behind it, its output copy aside. `output` and `input` are the copies
// of the unit with the most rows (unit 0 of a multi-unit model), whose
// room every unit shares; `gathered_operand` is the floats of the operand
// copy where the kind keeps one.
constexpr std::uint64_t WorkingFloats(const FuncHeader& output, const FuncHeader& input,
                                      bool is_multi_unit, std::uint64_t gathered_operand) {
  using saturating::Add;
  using saturating::Multiply;
  const std::uint64_t buffer = BufferFloats(output);
  if (GathersOperandBehindBuffer(output.type, is_multi_unit)) {
    return Add(Add(DataOffsetFloats(output), buffer), gathered_operand);
  }
  if (output.type == global_average_pooling) {
    // Each vector core leaves its partial sums in pixel c behind the buffer
    // (inside it they would overwrite the padding a consumer's kernel filled
    // around the result) before core 0 adds them up. A unit of a multi-unit
    // model averages only its own rows: that partial result waits in the
    // pixel after them until every unit has added up all four into its own
    // output.
    const std::uint64_t pixels = VXU_IN_CLUSTER + (is_multi_unit && input.side_height > 1 ? 1 : 0);
    return Add(buffer, Multiply(pixels, output.aligned_channels));
  }
  if (output.type != resize) return buffer;

  const auto& resized = static_cast<const ResizeHeader&>(output);
  const std::uint64_t factor = resized.scale_factor;
  const std::uint64_t data_offset = DataOffsetFloats(output);
  std::uint64_t end = buffer;
  // Every cluster of a multi-unit model first resizes all its input rows,
  // which may be more than its own output rows.
  const std::uint64_t resized_rows = Multiply(factor, input.height);
  if (is_multi_unit && resized_rows > output.height)
    end = std::max(end, Add(data_offset, Multiply(resized_rows, LineFloats(output))));
  // Linear asymmetric doubling passes beyond the first alternate with a
  // scratch area behind every row the last pass writes (all the unit's
  // doubled input rows), each line one pixel longer than the largest
  // intermediate.
  if (resized.mode == ResizeHeader::MODE_LINEAR_ASYMMETRIC && factor > 2) {
    const std::uint64_t half = factor / 2;
    const std::uint64_t written_rows = std::max<std::uint64_t>(output.height, resized_rows);
    const std::uint64_t scratch_start =
        Add(data_offset, Multiply(std::uint64_t{output.side_width} + 1, Add(written_rows, 1),
                                  output.aligned_channels));
    const std::uint64_t scratch =
        Multiply(Add(Multiply(input.side_width, half), 1), Add(Multiply(input.height, half), 1),
                 output.aligned_channels);
    end = std::max(end, Add(scratch_start, scratch));
  }
  return end;
}

}  // namespace kova::ddr
