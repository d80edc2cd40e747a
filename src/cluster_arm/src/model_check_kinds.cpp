// The rules of each kind of function: what its dispatcher reads and writes,
// from the sizes the compiler gives its header and its operands.

#include <algorithm>

#include "kova/dense_share.h"
#include "kova/function_footprint.h"
#include "kova/function_kinds.h"
#include "model_check_model.h"

namespace kova::model_check {

namespace {

std::uint64_t Even(std::uint64_t n) { return n + (n & 1); }

bool SameShape(const ddr::FuncHeader& a, const ddr::FuncHeader& b) {
  return a.side_width == b.side_width && a.side_height == b.side_height && a.height == b.height &&
         a.channels == b.channels && a.aligned_channels == b.aligned_channels;
}

bool IsPowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The kind writes `floats` floats from the header's `data`.
void WritesFromData(const ddr::FuncHeader& header, std::uint64_t floats, std::uint64_t& room) {
  room = std::max(room, Add(DataOffsetFloats(header), floats));
}

// The kinds over strips, clip and scale read strips of their input and
// write the same strips of their output.
bool ElementWiseFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header) {
  if (!SameShape(header, model.Header(unit, header.input))) return false;
  if (header.type != ddr::scale) return true;
  const auto& scale = static_cast<const ddr::ScaleHeader&>(header);
  const std::uint64_t floats = header.aligned_channels;
  // Clusters 1 to 3 copy the multipliers and the adders as one block.
  return ConstantFits(model, scale.multipliers_address,
                      model.is_multi_unit ? 2 * floats : floats) &&
         ConstantFits(model, scale.adders_address, floats);
}

// An operand of a binary kind is the output's shape, or one row, one pixel
// or one value of it that the kernels repeat.
bool BroadcastOperandFits(const ddr::FuncHeader& operand, const ddr::FuncHeader& output) {
  if (SameShape(operand, output)) return true;
  if (operand.side_height != 1) return false;
  if (operand.side_width == 1 && operand.channels == 1) return true;
  if (operand.channels != output.channels) return false;
  return operand.side_width == 1 || operand.side_width == output.side_width;
}

bool BinaryFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header) {
  const auto& binary = static_cast<const ddr::BinaryFuncHeader&>(header);
  const std::uint64_t channels = header.channels;
  const std::uint64_t row = Multiply(channels, header.side_width);
  if (!BroadcastOperandFits(model.Header(unit, header.input), header)) return false;
  if (binary.term != header.number) {
    // Two tensors leave the constant absent: clusters 1 to 3 copy a
    // tensor's rows through any constant a binary header holds.
    if (binary.weights_address != 0 ||
        !BroadcastOperandFits(model.Header(unit, binary.term), header))
      return false;
  } else {
    // The constant second operand: one value, one pixel, one row or the
    // whole tensor, as the kernels read it with the output's lines.
    const std::uint64_t size = binary.weights_size;
    if (size != 1 && size != channels && size != row && size != Multiply(row, header.side_height))
      return false;
    const std::uint64_t line = Multiply(header.side_width, header.aligned_channels);
    const std::uint64_t read = size <= channels ? Even(size)
                               : size <= row    ? line
                                                : Multiply(header.height, line);
    if (!ConstantFits(model, binary.weights_address, read)) return false;
    if (model.is_multi_unit && unit != 0 && size != 1 &&
        size != model.Header(0, header.number).channels) {
      // A whole tensor: this cluster copies its rows from behind those of
      // the clusters before it, except in a one-row result, which every
      // cluster holds whole.
      std::uint64_t skipped = 0;
      for (std::uint32_t c = 0; c < unit && header.side_height > 1; ++c) {
        const ddr::FuncHeader& before = model.Header(c, header.number);
        skipped = Add(skipped, Multiply(before.height, before.side_width, before.aligned_channels));
      }
      if (!ConstantFits(model, binary.weights_address, Add(skipped, Multiply(header.height, line))))
        return false;
    }
  }
  return OptionalConstantFits(model, binary.prelus_address, header.aligned_channels) &&
         OptionalConstantFits(model, binary.biases_address, header.aligned_channels);
}

bool ConcatenationFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
                       std::uint64_t& room) {
  const auto& concatenation = static_cast<const ddr::ConcatenationHeader&>(header);
  if (concatenation.terms < ddr::ConcatenationHeader::MIN_CONCATENATION_TERMS ||
      concatenation.terms > ddr::ConcatenationHeader::MAX_CONCATENATION_TERMS ||
      concatenation.axis > 2) {
    return false;
  }
  const auto operand = [&](std::uint32_t i) -> const ddr::FuncHeader& {
    return model.Header(unit, i == 0 ? header.input : concatenation.term[i - 1]);
  };
  const std::uint32_t operands = 1 + concatenation.terms;
  std::uint64_t written = 0;
  if (model.is_multi_unit && concatenation.axis == 2 && operand(0).type == ddr::flatten) {
    // Cluster 0 gathers every cluster's flattened part of every operand.
    for (std::uint32_t i = 0; i < operands; ++i)
      written = Add(written, model.GatheredFloats(unit, operand(i).number));
    if (unit == 0) WritesFromData(header, written, room);
    return true;
  }
  const std::uint64_t row = LineFloats(operand(0));
  for (std::uint32_t i = 0; i < operands; ++i) {
    const ddr::FuncHeader& in = operand(i);
    if (concatenation.axis == 0) {
      // Whole lines of the first operand's width, one block after another.
      const std::uint64_t count = Multiply(in.height, row);
      if (!model.tensors.Holds(in.data_address, count)) return false;
      written = Add(written, count);
      WritesFromData(header, written, room);
      continue;
    }
    const std::uint64_t floats = concatenation.axis == 1 ? in.aligned_channels : in.channels;
    const std::uint64_t read = LinesFloats(in.height, LineFloats(in),
                                           LinesFloats(in.side_width, in.aligned_channels, floats));
    const std::uint64_t write = LinesFloats(
        in.height, LineFloats(header), LinesFloats(in.side_width, header.aligned_channels, floats));
    if (!model.tensors.Holds(in.data_address, read)) return false;
    WritesFromData(header, Add(written, write), room);
    written = Add(written, concatenation.axis == 1 ? Multiply(in.side_width, in.aligned_channels)
                                                   : in.channels);
  }
  return true;
}

bool FlattenFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
                 std::uint64_t& room) {
  const auto& flatten = static_cast<const ddr::FlattenHeader&>(header);
  const ddr::FuncHeader& input = model.Header(unit, header.input);
  const std::uint64_t values = Multiply(input.height, input.side_width, input.channels);
  WritesFromData(header, values, room);
  return flatten.cluster_output_channels == values &&
         flatten.cluster_output_aligned_channels == Even(flatten.cluster_output_channels);
}

bool GlobalAveragePoolingFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
                              std::uint64_t& room) {
  const ddr::FuncHeader& input = model.Header(unit, header.input);
  if (header.side_width != 1 || header.side_height != 1 ||
      header.aligned_channels != input.aligned_channels) {
    return false;
  }
  // The cores' partial sums, and a split tensor's partial average, lie in
  // pixels behind the buffer.
  room = std::max(room, ddr::WorkingFloats(header, input, model.is_multi_unit, 0));
  return true;
}

bool DenseFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
               std::uint64_t& room) {
  const auto& dense = static_cast<const ddr::DenseHeader&>(header);
  const std::uint32_t outputs = dense.cluster_output_aligned_channels;
  if (header.side_width != 1 || header.side_height != 1 ||
      outputs != Even(dense.cluster_output_channels) ||
      dense.cluster_output_channels > header.channels) {
    return false;
  }
  std::uint64_t shares = 0;
  for (std::uint32_t c = 0; c < model.Units(); ++c) {
    const ddr::FuncHeader& share = model.Header(c, header.number);
    if (share.type != ddr::dense) return false;
    shares += static_cast<const ddr::DenseHeader&>(share).cluster_output_channels;
  }
  if (shares != header.channels) return false;
  if (outputs == 0) return true;
  // The whole input vector is gathered behind this cluster's outputs.
  const std::uint64_t inputs = model.GatheredFloats(unit, header.input);
  const std::uint64_t row = ddr::DenseFilterBlock(outputs);
  room = std::max(room, ddr::WorkingFloats(header, model.Header(unit, header.input),
                                           model.is_multi_unit, inputs));
  if (!ConstantFits(model, dense.weights_address, Multiply(inputs, row)) ||
      !OptionalConstantFits(model, dense.biases_address, outputs) ||
      !OptionalConstantFits(model, dense.prelus_address, outputs)) {
    return false;
  }
  if (!model.is_multi_unit || unit == 0) return true;
  // This cluster copies its share of the filters from behind the shares of
  // the clusters before it.
  const ddr::FuncHeader& full_input = model.Header(0, header.input);
  const std::uint64_t per_filter =
      Multiply(full_input.side_width, full_input.side_height, full_input.aligned_channels);
  const std::uint64_t filters_before = ddr::DenseFiltersBefore(
      [&](std::uint32_t c) -> const ddr::FuncHeader& { return model.Header(c, header.number); },
      unit);
  return ConstantFits(model, dense.weights_address, Multiply(filters_before + row, per_filter)) &&
         OptionalConstantFits(model, dense.biases_address, filters_before + outputs) &&
         OptionalConstantFits(model, dense.prelus_address, filters_before + outputs);
}

// Reshape, transpose and slice: a copy of the operand lies behind the
// buffer (a single-unit slice reads its operand in place).
bool TensorFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
                std::uint64_t& room) {
  const ddr::FuncHeader& input = model.Header(unit, header.input);
  const std::uint64_t gathered = ddr::GathersOperandBehindBuffer(header.type, model.is_multi_unit)
                                     ? model.GatheredFloats(unit, header.input)
                                     : 0;
  room = std::max(room, ddr::WorkingFloats(header, input, model.is_multi_unit, gathered));
  switch (header.type) {
    case ddr::reshape:
      return Multiply(header.side_height, header.side_width, header.channels) ==
             Multiply(input.side_height, input.side_width, input.channels);
    case ddr::transpose: {
      const auto& transpose = static_cast<const ddr::TransposeHeader&>(header);
      const std::uint32_t axes[ddr::TransposeHeader::AXES] = {input.side_height, input.side_width,
                                                              input.channels};
      const std::uint32_t* const perm = transpose.transpose;
      if (perm[0] > 2 || perm[1] > 2 || perm[2] > 2 || perm[0] == perm[1] || perm[0] == perm[2] ||
          perm[1] == perm[2]) {
        return false;
      }
      return header.side_height == axes[perm[0]] && header.side_width == axes[perm[1]] &&
             header.channels == axes[perm[2]];
    }
    default: {
      const auto& slice = static_cast<const ddr::SliceHeader&>(header);
      const auto last_taken = [](std::uint64_t first, std::uint64_t step, std::uint64_t count) {
        return Add(first, Multiply(step, count - 1));
      };
      return header.channels == input.channels &&
             header.aligned_channels == input.aligned_channels &&
             (header.side_width == 0 ||
              last_taken(slice.x, slice.src_step_x, header.side_width) < input.side_width) &&
             (header.side_height == 0 ||
              last_taken(slice.y, slice.src_step_y, header.side_height) < input.side_height);
    }
  }
}

// A margin of at least one pixel on every side of the tensor's own rows.
bool HasBorder(const ddr::FuncHeader& tensor) {
  return tensor.substrate_left >= 1 && tensor.substrate_top >= 1 &&
         std::uint64_t{tensor.substrate_left} + tensor.side_width + 1 <= tensor.substrate_width &&
         std::uint64_t{tensor.substrate_top} + tensor.height + 1 <= tensor.substrate_height;
}

bool ResizeFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
                std::uint64_t& room) {
  const auto& resize = static_cast<const ddr::ResizeHeader&>(header);
  const ddr::FuncHeader& input = model.Header(unit, header.input);
  const std::uint64_t factor = resize.scale_factor;
  if (factor < ddr::ResizeHeader::MIN_RESIZE_SCALE_FACTOR ||
      factor > ddr::ResizeHeader::MAX_RESIZE_SCALE_FACTOR ||
      resize.mode > ddr::ResizeHeader::MODE_LINEAR_HALF_PIXEL ||
      (resize.mode != ddr::ResizeHeader::MODE_NEAREST && !IsPowerOfTwo(resize.scale_factor)) ||
      header.side_width != factor * input.side_width ||
      header.side_height != factor * input.side_height || header.channels != input.channels ||
      header.aligned_channels != input.aligned_channels) {
    return false;
  }
  // The rows every cluster resizes and a linear resize's scratch: the room
  // of the unit with the most rows, cluster 0 in a multi-unit model.
  const std::uint32_t largest = model.is_multi_unit ? 0 : unit;
  room = std::max(room,
                  ddr::WorkingFloats(model.Header(largest, header.number),
                                     model.Header(largest, header.input), model.is_multi_unit, 0));
  if (resize.mode == ddr::ResizeHeader::MODE_LINEAR_HALF_PIXEL)
    return input.height == 0 || HasBorder(input);
  if (resize.mode == ddr::ResizeHeader::MODE_NEAREST) return true;
  // Linear asymmetric: each doubling pass writes one column and one line
  // past what it doubles.
  return std::uint64_t{input.substrate_left} + input.side_width + 1 <= input.substrate_width &&
         std::uint64_t{input.substrate_top} + input.height + 1 <= input.substrate_height;
}

}  // namespace

bool KindFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
              std::uint64_t& room) {
  const ddr::FunctionKind* kind = ddr::FindFunctionKind(header.type);
  if (kind == nullptr) return false;
  switch (kind->cluster_work) {
    case ddr::ClusterWork::strips_one_core_at_a_time:
    case ddr::ClusterWork::strips_all_cores_then_await: return ElementWiseFits(model, unit, header);
    case ddr::ClusterWork::binary: return BinaryFits(model, unit, header);
    case ddr::ClusterWork::pooling: return KernelFits(model, unit, header);
    case ddr::ClusterWork::own: break;
  }
  switch (header.type) {
    case ddr::initialization:
      // A row narrower than the buffer's comes from the host compactly,
      // behind the buffer.
      if (header.side_width != header.substrate_width) {
        room = Add(room, Multiply(header.height, header.side_width, header.aligned_channels));
      }
      return true;
    case ddr::clip:
    case ddr::scale: return ElementWiseFits(model, unit, header);
    case ddr::concatenation: return ConcatenationFits(model, unit, header, room);
    case ddr::dense: return DenseFits(model, unit, header, room);
    case ddr::flatten: return FlattenFits(model, unit, header, room);
    case ddr::global_average_pooling: return GlobalAveragePoolingFits(model, unit, header, room);
    case ddr::reshape:
    case ddr::slice:
    case ddr::transpose: return TensorFits(model, unit, header, room);
    case ddr::resize: return ResizeFits(model, unit, header, room);
    case ddr::convolution: return KernelFits(model, unit, header);
    default: return false;
  }
}

}  // namespace kova::model_check
