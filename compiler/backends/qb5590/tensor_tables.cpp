#include <string>

#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::FillTensorTables() {
  // The model header lists at most MAX_TENSORS inputs and outputs; a model
  // with more is refused rather than cut short.
  std::uint32_t input_functions = 0;
  std::uint32_t output_functions = 0;
  for (std::uint32_t i = 0; i < units->headers[0]->functions; ++i) {
    if (Function(0, i)->type == ddr::initialization) ++input_functions;
    if (Function(0, i)->last != nullptr) ++output_functions;
  }
  const auto limit = ddr::TensorsInfo::MAX_TENSORS;
  ThrowIf(input_functions > limit, 4,
          "Too many model inputs: " + std::to_string(input_functions) +
              ", the model header holds at most " + std::to_string(limit),
          "", -1);
  ThrowIf(output_functions > limit, 4,
          "Too many model outputs: " + std::to_string(output_functions) +
              ", the model header holds at most " + std::to_string(limit),
          "", -1);
  const auto offset = [&](const void* address) {
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(address) - units->bases[0]);
  };
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    ddr::TensorsInfo& inputs = units->headers[unit]->input_tensors_info;
    ddr::TensorsInfo& outputs = units->headers[unit]->output_tensors_info;
    inputs.number = 0;
    outputs.number = 0;
    for (std::uint32_t i = 0; i < units->headers[unit]->functions; ++i) {
      const ddr::FuncHeader* f = Function(unit, i);
      if (f->type == ddr::initialization) {
        // Where the host writes the input: in place, or compactly behind
        // the buffer when the rows carry margins.
        const float* address = f->substrate_width == f->side_width
                                   ? f->data
                                   : f->substrate + std::uint64_t{f->substrate_width} *
                                                        f->substrate_height * f->aligned_channels;
        ddr::TensorsInfo::TensorInfo& entry = inputs.tensor_info[inputs.number++];
        entry.width = f->side_width;
        entry.height = f->side_height;
        entry.depth = f->channels;
        entry.address = offset(address);
      }
      if (f->last != nullptr) {
        ddr::TensorsInfo::TensorInfo& entry = outputs.tensor_info[outputs.number++];
        entry.width = f->side_width;
        entry.height = f->side_height;
        entry.depth = f->channels;
        entry.address = offset(f->last);
      }
    }
  }
}

}  // namespace kova
