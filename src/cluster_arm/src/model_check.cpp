#include "kova/model_check.h"

#include <algorithm>
#include <vector>

#include "kova/function_addresses.h"
#include "kova/function_kinds.h"
#include "kova/work_split.h"
#include "model_check_model.h"

namespace kova {

namespace {

using model_check::Add;
using model_check::Model;
using model_check::Multiply;
using model_check::Range;

using ddr::IsBinary;

// The headers follow the table back to back, in table order, each whole
// and numbered by its place: the cluster corrects every header's addresses
// in place exactly once, and finds other clusters' copies by number.
bool TableFits(const ModelPart& part) {
  const ddr::ModelHeader& model = *part.header;
  if (model.header_length > part.length) return false;
  const std::uint64_t end = std::uint64_t{MODEL_HEADER_OFFSET} + model.header_length;
  std::uint64_t next = MODEL_HEADER_OFFSET + ddr::ModelHeaderBytes(model.functions);
  for (std::uint32_t k = 0; k < model.functions; ++k) {
    const std::uint64_t at = model.func_header_table[k].item_address;
    if (at % 8 != 0 || at < next || at + sizeof(ddr::FuncHeader) > end) return false;
    const auto& header = *reinterpret_cast<const ddr::FuncHeader*>(
        reinterpret_cast<const std::uint8_t*>(&model) + (at - MODEL_HEADER_OFFSET));
    // A number that is no kind is refused here, not passed over when the
    // frame runs; every kind has its handler in the cluster program.
    const std::uint32_t bytes = ddr::HeaderBytes(header.type);
    if (bytes == 0 || at + bytes > end || header.number != k) return false;
    next = at + bytes;
  }
  return true;
}

// Operands are results of earlier functions; a model input names itself,
// and a binary function with a constant operand names itself as the second.
bool OperandsPrecede(const ddr::FuncHeader& header) {
  if (header.type == ddr::initialization) return header.input == header.number;
  if (header.input >= header.number) return false;
  if (IsBinary(header.type)) {
    const auto& binary = static_cast<const ddr::BinaryFuncHeader&>(header);
    return binary.term < header.number ||
           (binary.term == header.number && binary.weights_address != 0);
  }
  if (header.type == ddr::concatenation) {
    const auto& concatenation = static_cast<const ddr::ConcatenationHeader&>(header);
    if (concatenation.terms > ddr::ConcatenationHeader::MAX_CONCATENATION_TERMS) return false;
    for (std::uint32_t i = 0; i < concatenation.terms; ++i) {
      if (concatenation.term[i] >= header.number) return false;
    }
  }
  return true;
}

// The tensor's own rows and columns lie inside its buffer, `data` is where
// its margins put them, and the cores' columns are the compiler's split.
bool GeometryFits(const ddr::FuncHeader& header) {
  if (header.aligned_channels != std::uint64_t{header.channels} + (header.channels & 1))
    return false;
  if (header.side_width != 0) {
    for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
      if (header.width[core] != CoreColumns(header.side_width, core)) return false;
    }
  }
  if (std::uint64_t{header.substrate_left} + header.side_width > header.substrate_width ||
      std::uint64_t{header.substrate_top} + header.height > header.substrate_height) {
    return false;
  }
  return header.data_address == Add(header.substrate_address,
                                    Multiply(model_check::DataOffsetFloats(header), sizeof(float)));
}

// A unit's copy of a channel concatenation of flattened parts: unit 0
// gathers the whole result, the others hold nothing of it.
bool IsEmptyShare(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header) {
  return model.is_multi_unit && unit != 0 && header.type == ddr::concatenation &&
         header.side_width == 0 && header.side_height == 0 && header.height == 0 &&
         header.channels == 0;
}

// `footprint` becomes the span of the window the function writes.
bool FunctionFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header,
                  Range& footprint) {
  if (!OperandsPrecede(header) || !GeometryFits(header)) return false;
  if (!IsEmptyShare(model, unit, header) &&
      header.height != UnitRows(header.side_height, unit, model.is_multi_unit)) {
    return false;
  }
  std::uint64_t room = model_check::BufferFloats(header);
  if (!model_check::KindFits(model, unit, header, room) ||
      !model.tensors.Holds(header.substrate_address, room)) {
    return false;
  }
  footprint = {header.substrate_address, header.substrate_address + room * sizeof(float)};
  if (header.last_address == 0) return true;
  const std::uint64_t output_floats = model.GatheredFloats(unit, header.number);
  if (!model.tensors.Holds(header.last_address, output_floats)) return false;
  footprint.begin = std::min(footprint.begin, header.last_address);
  footprint.end = std::max(footprint.end, header.last_address + output_floats * sizeof(float));
  return true;
}

// Every address field of a header, in record order.
std::vector<std::uint64_t> AddressesOf(const ddr::FuncHeader& header) {
  std::vector<std::uint64_t> addresses;
  ddr::ForEachAddress(
      header, [&](std::uint64_t address, ddr::AddressKind) { addresses.push_back(address); });
  return addresses;
}

// The four units run one function list together, meeting at barriers that
// depend on each function's kind and shape, and reading each other's
// buffers and constants at their own offsets: every unit's copy of a
// function is the same function, on the same buffer, differing only in
// its share of the rows or channels.
bool UnitsAgree(const Model& model, std::uint32_t number) {
  const ddr::FuncHeader& first = model.Header(0, number);
  // Buffers are the same; constants are unit 0's, at the same offsets in
  // every window.
  const std::vector<std::uint64_t> first_addresses = AddressesOf(first);
  for (std::uint32_t unit = 1; unit < CLUSTERS; ++unit) {
    const ddr::FuncHeader& own = model.Header(unit, number);
    if (own.type != first.type || own.input != first.input || AddressesOf(own) != first_addresses)
      return false;
    if (!IsEmptyShare(model, unit, own) &&
        (own.side_width != first.side_width || own.side_height != first.side_height ||
         own.channels != first.channels || own.substrate_width != first.substrate_width ||
         own.substrate_height != first.substrate_height)) {
      return false;
    }
    if (IsBinary(own.type) && static_cast<const ddr::BinaryFuncHeader&>(own).term !=
                                  static_cast<const ddr::BinaryFuncHeader&>(first).term) {
      return false;
    }
    if (own.type == ddr::concatenation) {
      const auto& a = static_cast<const ddr::ConcatenationHeader&>(own);
      const auto& b = static_cast<const ddr::ConcatenationHeader&>(first);
      if (a.terms != b.terms || a.axis != b.axis) return false;
      for (std::uint32_t i = 0; i < a.terms; ++i) {
        if (a.term[i] != b.term[i]) return false;
      }
    }
    if (own.type == ddr::resize) {
      const auto& a = static_cast<const ddr::ResizeHeader&>(own);
      const auto& b = static_cast<const ddr::ResizeHeader&>(first);
      if (a.scale_factor != b.scale_factor || a.mode != b.mode) return false;
    }
    if (own.type == ddr::convolution &&
        static_cast<const ddr::ConvolutionHeader&>(own).is_depthwise !=
            static_cast<const ddr::ConvolutionHeader&>(first).is_depthwise) {
      return false;
    }
  }
  return true;
}

bool ModelFits(const ModelPart* parts, bool is_multi_unit) {
  const ddr::ModelHeader& first = *parts[0].header;
  const std::uint32_t units = is_multi_unit ? CLUSTERS : 1;
  for (std::uint32_t unit = 0; unit < units; ++unit) {
    if (parts[unit].header == nullptr) return false;
    const ddr::ModelHeader& own = *parts[unit].header;
    // The units run in step: they must agree on what every cluster reads
    // of its own model header.
    if (is_multi_unit &&
        (own.is_multi_unit == 0 || own.functions != first.functions ||
         own.header_length != first.header_length || own.total_length != first.total_length ||
         own.is_memory_overlay != first.is_memory_overlay)) {
      return false;
    }
    if (!TableFits(parts[unit])) return false;
  }
  if (first.header_length > first.total_length) return false;
  const Model model{parts,
                    is_multi_unit,
                    first.functions,
                    {std::uint64_t{MODEL_HEADER_OFFSET} + first.header_length,
                     std::uint64_t{MODEL_HEADER_OFFSET} + first.total_length},
                    {std::uint64_t{MODEL_HEADER_OFFSET} + first.total_length, SDRAM_SIZE}};
  std::vector<Range> footprints[CLUSTERS];
  for (std::uint32_t unit = 0; unit < units; ++unit) footprints[unit].resize(model.functions);
  for (std::uint32_t number = 0; number < model.functions; ++number) {
    for (std::uint32_t unit = 0; unit < units; ++unit) {
      if (!FunctionFits(model, unit, model.Header(unit, number), footprints[unit][number]))
        return false;
    }
    if (is_multi_unit && !UnitsAgree(model, number)) return false;
  }
  // With every unit's functions agreeing, tables that match them agree too:
  // the host hands each cluster its rows of the inputs unit 0 lists.
  for (std::uint32_t unit = 0; unit < units; ++unit) {
    if (!model_check::LiveBuffersApart(model, unit, footprints[unit]) ||
        !model_check::TensorTablesMatch(model, unit)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FunctionHeadersFit(const ModelPart (&parts)[CLUSTERS], bool is_multi_unit) {
  if (is_multi_unit) return ModelFits(parts, true);
  for (const ModelPart& part : parts) {
    if (part.header != nullptr && !ModelFits(&part, false)) return false;
  }
  return true;
}

}  // namespace kova
