/*
 * Builds every unit's model-header tables of network inputs and host-read outputs.
 * TensorTablesOverflow counts unit 0's functions, which every unit shares, and returns refusal
 * text when either count passes MAX_TENSORS. The loader throws on that text before
 * FillTensorTables runs, so the fill never writes past tensor_info. Each entry records the
 * tensor's shape and the offset of its data.
 */
#include <string>

#include "qb5590/loader.h"
#include "qb5590/unit_models.h"

namespace kova {
namespace qb5590 {

std::string TensorTablesOverflow(const UnitModels& units) {
  std::uint32_t input_functions = 0;
  std::uint32_t output_functions = 0;
  // Counting unit 0 alone is enough because units 1 to 3 repeat its functions.
  for (std::uint32_t i = 0; i < units.headers[0]->functions; ++i) {
    if (units.Function(0, i)->type == ddr::initialization) ++input_functions;
    if (units.Function(0, i)->last != nullptr) ++output_functions;
  }
  const auto limit = ddr::TensorsInfo::MAX_TENSORS;
  const auto too_many = [&](const char* what, std::uint32_t count) {
    return "Too many model " + std::string(what) + ": " + std::to_string(count) +
           ", the model header holds at most " + std::to_string(limit);
  };
  if (input_functions > limit) return too_many("inputs", input_functions);
  if (output_functions > limit) return too_many("outputs", output_functions);
  return "";
}

void FillTensorTables(UnitModels& units) {
  const auto offset = [&](const void* address) {
    return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(address) - units.bases[0]);
  };
  for (std::uint32_t unit = 0; unit < units.count(); ++unit) {
    ddr::TensorsInfo& inputs = units.headers[unit]->input_tensors_info;
    ddr::TensorsInfo& outputs = units.headers[unit]->output_tensors_info;
    // Resetting the counts makes a repeated fill rewrite the tables instead of appending to them.
    inputs.number = 0;
    outputs.number = 0;
    for (std::uint32_t i = 0; i < units.headers[unit]->functions; ++i) {
      const ddr::FuncHeader* f = units.Function(unit, i);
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
        // Depth is the real channel count, not the aligned one.
        entry.depth = f->channels;
        entry.address = offset(address);
      }
      // Only functions with an output copy have a non-null `last`, so only results the host reads
      // are listed.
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

}  // namespace qb5590

void KOVA_QB5590_Loader::FillTensorTables() {
  const std::string overflow = qb5590::TensorTablesOverflow(*units);
  ThrowIf(!overflow.empty(), 4, overflow, "", -1,
          "the whole model: every network input and every result the host reads takes a place "
          "in the model header");
  qb5590::FillTensorTables(*units);
}

}  // namespace kova
