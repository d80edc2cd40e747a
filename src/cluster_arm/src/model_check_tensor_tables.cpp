// The model's input and output tables: the host writes and reads tensors
// through them alone, so each entry must be exactly the function it stands
// for, as the compiler lists it, and hold the whole tensor inside the window.

#include "model_check_model.h"

namespace kova::model_check {

namespace {

using TensorInfo = ddr::TensorsInfo::TensorInfo;

bool DescribesFunction(const TensorInfo& entry, const ddr::FuncHeader& header,
                       std::uint64_t address) {
  return entry.width == header.side_width && entry.height == header.side_height &&
         entry.depth == header.channels && entry.address == address;
}

// Where the host writes an input's rows: in place when the rows carry no
// margins, else compactly behind the buffer, where the initialization
// function takes them from.
std::uint64_t InputAddress(const ddr::FuncHeader& header) {
  if (header.substrate_width == header.side_width) return header.data_address;
  return Add(header.substrate_address, Multiply(BufferFloats(header), sizeof(float)));
}

}  // namespace

bool TensorTablesMatch(const Model& model, std::uint32_t unit) {
  const ddr::ModelHeader& part = *model.parts[unit].header;
  const ddr::TensorsInfo& inputs = part.input_tensors_info;
  const ddr::TensorsInfo& outputs = part.output_tensors_info;
  if (inputs.number > ddr::TensorsInfo::MAX_TENSORS ||
      outputs.number > ddr::TensorsInfo::MAX_TENSORS)
    return false;
  std::uint32_t listed_inputs = 0, listed_outputs = 0;
  for (std::uint32_t number = 0; number < model.functions; ++number) {
    const ddr::FuncHeader& header = model.Header(unit, number);
    if (header.type == ddr::initialization && listed_inputs < ddr::TensorsInfo::MAX_TENSORS) {
      const std::uint64_t address = InputAddress(header);
      // This cluster's rows, as the host hands them over.
      const std::uint64_t floats =
          Multiply(header.height, header.side_width, header.aligned_channels);
      if (listed_inputs == inputs.number ||
          !DescribesFunction(inputs.tensor_info[listed_inputs++], header, address) ||
          !model.tensors.Holds(address, floats)) {
        return false;
      }
    }
    if (header.last_address != 0 && listed_outputs < ddr::TensorsInfo::MAX_TENSORS) {
      // The host reads the whole tensor from the output copy.
      const std::uint64_t floats =
          Multiply(header.side_height, header.side_width, header.aligned_channels);
      if (listed_outputs == outputs.number ||
          !DescribesFunction(outputs.tensor_info[listed_outputs++], header, header.last_address) ||
          !model.tensors.Holds(header.last_address, floats)) {
        return false;
      }
    }
  }
  return listed_inputs == inputs.number && listed_outputs == outputs.number;
}

}  // namespace kova::model_check
