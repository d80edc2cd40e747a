/*
 * Assembles a compiled model image in memory for simulator tests. Each builder call appends one
 * function record (a zero-filled header of its kind's size, optional float constants, and a shape
 * taken from its inputs) and returns its index, which later calls use as an operand. Build then
 * lays out the function headers back to back after the model header, then the 8-byte-rounded
 * constants, then one buffer per function behind them. It writes the image once per unit, stamps
 * the CRC into word 0 and returns it as 32-bit words. Inputs must be added before any other
 * function.
 */
#include "model_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kova/crc32.h"
#include "kova/memory_map.h"
#include "kova/work_split.h"

namespace kova::testing {

namespace {

// Rounds up to an even count, e.g. 3 gives 4 and 4 stays 4; used for aligned channel counts.
std::uint32_t Even(std::uint32_t n) { return (n + 1) / 2 * 2; }
// Rounds a byte count up to a multiple of 8, e.g. 12 gives 16.
std::uint64_t Round8(std::uint64_t n) { return (n + 7) / 8 * 8; }

// Views the start of a header byte vector as a record; the vector must be at least sizeof(Record)
// long, which Add guarantees by sizing it for the kind.
template <typename Record>
Record& As(std::vector<std::uint8_t>& bytes) {
  return *reinterpret_cast<Record*>(bytes.data());
}

}  // namespace

// The function's number is its index in functions_, so numbers run 0, 1, 2 in call order. The
// header starts zeroed, so kind-specific fields not set here stay 0.
std::uint32_t ModelBuilder::Add(std::uint32_t type, std::size_t size, std::uint32_t input,
                                std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  Function f;
  f.header.assign(size, 0);
  ddr::FuncHeader& h = Common(f);
  h.type = type;
  h.number = static_cast<std::uint32_t>(functions_.size());
  // An input has no predecessor, so it names itself as its input.
  h.input = type == ddr::initialization ? h.number : input;
  h.channels = channels;
  h.aligned_channels = Even(channels);
  h.side_width = width;
  h.side_height = height;
  // The full height is kept here; Build replaces it per unit with that unit's share of the rows.
  h.height = height;
  // Each core gets its own column count of the width.
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) h.width[c] = CoreColumns(width, c);
  // Concat overwrites this with all of its inputs.
  f.operands = {input};
  functions_.push_back(std::move(f));
  return h.number;
}

// Copies width, height and channels from the operand; at() throws for an unknown operand.
std::uint32_t ModelBuilder::SameShape(std::uint32_t type, std::size_t size, std::uint32_t input) {
  const ddr::FuncHeader& in = Common(functions_.at(input));
  return Add(type, size, input, in.side_width, in.side_height, in.channels);
}

std::uint32_t ModelBuilder::Input(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                  std::uint32_t left_margin) {
  // Throws as soon as any non-input function exists, so input numbers are always 0 to inputs_ - 1.
  if (inputs_ != functions_.size()) throw std::logic_error("inputs come first");
  ++inputs_;
  const std::uint32_t number =
      Add(ddr::initialization, sizeof(ddr::InitializationHeader), 0, width, height, depth);
  // The margin is held outside the header; Build writes it into substrate_left and widens the
  // buffer by it.
  functions_[number].left_margin = left_margin;
  return number;
}

std::uint32_t ModelBuilder::Abs(std::uint32_t input) {
  return SameShape(ddr::abs, sizeof(ddr::AbsHeader), input);
}

std::uint32_t ModelBuilder::Clip(std::uint32_t input, float min, float max) {
  const std::uint32_t number = SameShape(ddr::clip, sizeof(ddr::ClipHeader), input);
  As<ddr::ClipHeader>(functions_[number].header).min = min;
  As<ddr::ClipHeader>(functions_[number].header).max = max;
  return number;
}

std::uint32_t ModelBuilder::Sigmoid(std::uint32_t input) {
  return SameShape(ddr::sigmoid, sizeof(ddr::SigmoidHeader), input);
}

std::uint32_t ModelBuilder::Scale(std::uint32_t input, std::vector<float> multipliers,
                                  std::vector<float> adders, float relu_multiplier) {
  const std::uint32_t number = SameShape(ddr::scale, sizeof(ddr::ScaleHeader), input);
  Function& f = functions_[number];
  As<ddr::ScaleHeader>(f.header).relu_multiplier = relu_multiplier;
  // Both vectors are padded with zeros (or cut) to the aligned count, e.g. 3 channels give
  // multipliers {a, b, c, 0} then adders {d, e, f, 0}, 8 floats in all; Build points the adders
  // exactly aligned_channels floats after the multipliers.
  const std::uint32_t aligned = Common(f).aligned_channels;
  multipliers.resize(aligned, 0.0f);
  adders.resize(aligned, 0.0f);
  f.constants = multipliers;
  f.constants.insert(f.constants.end(), adders.begin(), adders.end());
  return number;
}

// Adds up the extent along the axis (0 height, 1 width, 2 channels) and keeps the first input's
// other two; an axis outside 0 to 2 adds nothing. The first input goes in the common header's
// input, the rest in term. An empty list throws.
std::uint32_t ModelBuilder::Concat(const std::vector<std::uint32_t>& inputs, std::uint32_t axis) {
  const ddr::FuncHeader& first = Common(functions_.at(inputs.at(0)));
  std::uint32_t width = first.side_width, height = first.side_height, channels = first.channels;
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    const ddr::FuncHeader& in = Common(functions_.at(inputs[i]));
    if (axis == 0) height += in.side_height;
    if (axis == 1) width += in.side_width;
    if (axis == 2) channels += in.channels;
  }
  const std::uint32_t number =
      Add(ddr::concatenation, sizeof(ddr::ConcatenationHeader), inputs[0], width, height, channels);
  auto& header = As<ddr::ConcatenationHeader>(functions_[number].header);
  header.terms = static_cast<std::uint32_t>(inputs.size() - 1);
  header.axis = axis;
  for (std::size_t i = 1; i < inputs.size(); ++i) header.term[i - 1] = inputs[i];
  functions_[number].operands = inputs;
  return number;
}

std::uint32_t ModelBuilder::Flatten(std::uint32_t input) {
  const ddr::FuncHeader& in = Common(functions_.at(input));
  // E.g. 3 channels of 5 x 1 give 15 values, a 1 x 1 x 15 output with 16 aligned channels.
  const std::uint32_t values = in.channels * in.side_height * in.side_width;
  const std::uint32_t number = Add(ddr::flatten, sizeof(ddr::FlattenHeader), input, 1, 1, values);
  As<ddr::FlattenHeader>(functions_[number].header).cluster_output_channels = values;
  As<ddr::FlattenHeader>(functions_[number].header).cluster_output_aligned_channels = Even(values);
  return number;
}

std::uint32_t ModelBuilder::GlobalAveragePool(std::uint32_t input) {
  const ddr::FuncHeader& in = Common(functions_.at(input));
  return Add(ddr::global_average_pooling, sizeof(ddr::GlobalAveragePoolingHeader), input, 1, 1,
             in.channels);
}

// Widened to 64 bits before multiplying so large tensors do not wrap; counts aligned channels, so
// padding floats are included.
std::uint64_t ModelBuilder::WholeTensorFloats(std::uint32_t function) const {
  const ddr::FuncHeader& h = Common(functions_.at(function));
  return std::uint64_t{h.side_width} * h.side_height * h.aligned_channels;
}

std::uint32_t ModelBuilder::Reshape(std::uint32_t input, std::uint32_t channels,
                                    std::uint32_t height, std::uint32_t width) {
  const std::uint32_t number =
      Add(ddr::reshape, sizeof(ddr::ReshapeHeader), input, width, height, channels);
  // Build reserves this many floats behind the reshape's own buffer.
  functions_[number].scratch_floats = WholeTensorFloats(input);
  return number;
}

// Output height, width and channels are the input sizes picked by axes[0], axes[1] and axes[2];
// e.g. axes {1, 0, 2} on a 4-high, 6-wide input gives 6 high and 4 wide. Add takes width before
// height, hence the order below.
std::uint32_t ModelBuilder::Transpose(std::uint32_t input, const std::uint32_t (&axes)[3]) {
  const ddr::FuncHeader& in = Common(functions_.at(input));
  const std::uint32_t sizes[3] = {in.side_height, in.side_width, in.channels};
  const std::uint32_t number = Add(ddr::transpose, sizeof(ddr::TransposeHeader), input,
                                   sizes[axes[1]], sizes[axes[0]], sizes[axes[2]]);
  auto& header = As<ddr::TransposeHeader>(functions_[number].header);
  for (int i = 0; i < 3; ++i) header.transpose[i] = axes[i];
  functions_[number].scratch_floats = WholeTensorFloats(input);
  return number;
}

std::uint32_t ModelBuilder::Other(std::uint32_t type, std::uint32_t input) {
  return SameShape(type, sizeof(ddr::FuncHeader), input);
}

// Marking twice changes nothing; Build gives each marked function a second, compact buffer and
// lists it as a model output.
void ModelBuilder::Output(std::uint32_t function) { functions_.at(function).is_output = true; }

std::vector<std::uint32_t> ModelBuilder::Build(bool multi_unit) const {
  const std::uint32_t n = static_cast<std::uint32_t>(functions_.size());
  // A multi-unit image always has four units.
  const std::uint32_t units = multi_unit ? 4 : 1;
  const auto rows = [&](std::uint32_t height, std::uint32_t unit) {
    return UnitRows(height, unit, multi_unit);
  };

  // Offsets from the start of the model header.
  std::uint64_t header_length = ddr::ModelHeaderBytes(n);
  // Function headers follow the model header and its table with no padding between them; constants
  // then start at header_length, each block rounded to 8 bytes.
  std::vector<std::uint64_t> header_offsets;
  for (const Function& f : functions_) {
    header_offsets.push_back(header_length);
    header_length += f.header.size();
  }
  std::uint64_t total_length = header_length;
  std::vector<std::uint64_t> constant_offsets;
  for (const Function& f : functions_) {
    constant_offsets.push_back(total_length);
    total_length += Round8(f.constants.size() * sizeof(float));
  }

  // Tensor buffers behind the model, as offsets from the window start.
  std::vector<std::vector<std::uint8_t>> headers;
  // take hands out 8-byte-rounded slots in call order, starting right after the model image: per
  // function its buffer, then its output buffer if it has one.
  std::uint64_t next = MODEL_HEADER_OFFSET + total_length;
  const auto take = [&next](std::uint64_t bytes) {
    const std::uint64_t at = next;
    next += Round8(bytes);
    return at;
  };
  for (std::uint32_t k = 0; k < n; ++k) {
    const Function& f = functions_[k];
    std::vector<std::uint8_t> bytes = f.header;
    ddr::FuncHeader& h = As<ddr::FuncHeader>(bytes);
    h.substrate_left = f.left_margin;
    // Global average pooling leaves one partial sum per core side by side.
    h.substrate_width = h.type == ddr::global_average_pooling ? 4 : h.side_width + f.left_margin;
    // Buffers are sized by unit 0's rows; every unit's header shares the same addresses.
    h.substrate_height = rows(h.side_height, 0);
    const std::uint64_t pixel = h.aligned_channels * sizeof(float);
    std::uint64_t buffer = std::uint64_t{h.substrate_width} * h.substrate_height * pixel;
    if (h.type == ddr::initialization && f.left_margin != 0)
      buffer += std::uint64_t{h.side_width} * h.substrate_height * pixel;
    // Behind its buffer each core leaves its partial sums, and a unit of a
    // multi-unit model its partial average.
    if (h.type == ddr::global_average_pooling) buffer += (VXU_IN_CLUSTER + 1) * pixel;
    buffer += f.scratch_floats * sizeof(float);
    h.substrate_address = take(buffer);
    // Skips the margin, e.g. a margin of 2 with 4 aligned channels (16-byte pixels) puts the data
    // 32 bytes in.
    h.data_address = h.substrate_address + h.substrate_left * pixel;
    h.last_address = f.is_output ? take(std::uint64_t{h.side_width} * h.side_height * pixel) : 0;
    if (h.type == ddr::scale) {
      auto& scale = As<ddr::ScaleHeader>(bytes);
      scale.multipliers_address = MODEL_HEADER_OFFSET + constant_offsets[k];
      scale.adders_address = scale.multipliers_address + h.aligned_channels * sizeof(float);
    }
    headers.push_back(std::move(bytes));
  }
  // next started at MODEL_HEADER_OFFSET, so this bound covers the image and every buffer.
  if (next > SDRAM_SIZE) throw std::logic_error("model does not fit a window");

  // Units 1 to 3 carry only the header part, e.g. total 560 and header 400 bytes give 560 + 3 x
  // 400 = 1760 bytes.
  const std::uint64_t file_bytes = total_length + (units - 1) * header_length;
  // Bytes no record writes, such as the padding Round8 adds to constants, keep this fill value.
  std::vector<std::uint8_t> file(file_bytes, 0xCC);
  std::uint64_t part = 0;
  for (std::uint32_t unit = 0; unit < units; ++unit) {
    std::uint8_t* base = file.data() + part;
    auto& model = *reinterpret_cast<ddr::ModelHeader*>(base);
    model.functions = n;
    model.header_length = static_cast<std::uint32_t>(header_length);
    model.total_length = static_cast<std::uint32_t>(total_length);
    model.is_memory_overlay = 0;
    model.is_multi_unit = multi_unit ? 1 : 0;
    model.input_tensors_info.number = 0;
    model.output_tensors_info.number = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      std::vector<std::uint8_t> bytes = headers[k];
      ddr::FuncHeader& h = As<ddr::FuncHeader>(bytes);
      // Only the row count differs between the units' copies of a header.
      h.height = rows(h.side_height, unit);
      std::memcpy(base + header_offsets[k], bytes.data(), bytes.size());
      // Offsets are from the start of each unit's part, so every unit's table holds the same
      // addresses.
      model.func_header_table[k].item_address = MODEL_HEADER_OFFSET + header_offsets[k];
      // Constants exist only once, in unit 0's part.
      if (unit == 0 && !functions_[k].constants.empty()) {
        std::memcpy(base + constant_offsets[k], functions_[k].constants.data(),
                    functions_[k].constants.size() * sizeof(float));
      }
      // Appends to the list; the counts were reset to 0 for this unit above.
      const auto describe = [&](ddr::TensorsInfo& info, std::uint64_t address) {
        auto& tensor = info.tensor_info[info.number++];
        tensor.width = h.side_width;
        tensor.height = h.side_height;
        tensor.depth = h.channels;
        tensor.address = address;
      };
      if (h.type == ddr::initialization) {
        // The 4 is the float size, the same as pixel in the buffer pass; this is the staging area
        // reserved after the buffer.
        const std::uint64_t staging = h.substrate_address + std::uint64_t{h.substrate_width} *
                                                                h.substrate_height *
                                                                h.aligned_channels * 4;
        // Without a margin the tensor is compact in its buffer and described there; otherwise at
        // the staging area.
        describe(model.input_tensors_info,
                 h.side_width == h.substrate_width ? h.data_address : staging);
      }
      if (h.last_address != 0) describe(model.output_tensors_info, h.last_address);
    }
    // Unit 0 spans headers and constants; later units only headers.
    part += unit == 0 ? total_length : header_length;
  }
  std::vector<std::uint32_t> words(file_bytes / 4);
  std::memcpy(words.data(), file.data(), file_bytes);
  // The checksum is taken over every word of the image and then replaces word 0.
  words[0] = ModelCrc32(words.data(), words.size());
  return words;
}

}  // namespace kova::testing
