#include "qb5590/loader.h"

namespace kova {

void KOVA_QB5590_Loader::FillTensorTables() {
  const auto offset = [&](const void* address) {
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(address) - unit_bases[0]);
  };
  for (std::uint32_t unit = 0; unit < Units(); ++unit) {
    ddr::TensorsInfo& inputs = unit_headers[unit]->input_tensors_info;
    ddr::TensorsInfo& outputs = unit_headers[unit]->output_tensors_info;
    inputs.number = 0;
    outputs.number = 0;
    for (std::uint32_t i = 0; i < unit_headers[unit]->functions; ++i) {
      const ddr::FuncHeader* f = Function(unit, i);
      if (f->type == ddr::initialization && inputs.number < ddr::TensorsInfo::MAX_TENSORS) {
        // Where the host writes the input: in place, or compactly behind
        // the buffer when the rows carry margins.
        const float* address =
            f->substrate_width == f->side_width
                ? f->data
                : f->substrate + std::uint64_t{f->substrate_width} * f->substrate_height *
                                     f->aligned_channels;
        ddr::TensorsInfo::TensorInfo& entry = inputs.tensor_info[inputs.number++];
        entry.width = f->side_width;
        entry.height = f->side_height;
        entry.depth = f->channels;
        entry.address = offset(address);
      }
      if (f->last != nullptr && outputs.number < ddr::TensorsInfo::MAX_TENSORS) {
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
