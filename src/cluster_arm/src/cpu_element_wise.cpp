// The one-input element-wise functions: each core transforms its strip.
#include "cluster_gather.h"
#include "cpu_strips.h"
#include "kova/cpu.h"
#include "kova/function_kinds.h"

namespace kova {

// Height and channel count come from the output, while the row steps come from each tensor's own
// substrate width. This lets the input and output carry different margins.
StripParams CPU::StripParamsOf(const ddr::FuncHeader& input, const ddr::FuncHeader& output,
                               const StripCall& call) {
  return {call.source,
          call.destination,
          call.width,
          output.height,
          input.substrate_width,
          output.substrate_width,
          output.aligned_channels};
}

void CPU::Strips(const ddr::FuncHeader& header) {
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  // The result is dereferenced without a null check. HandlerOf routes to Strips only after it has
  // found a kind whose work is strips.
  const ddr::FunctionKind& kind = *ddr::FindFunctionKind(header.type);
  // strips_one_core_at_a_time waits for each core before requesting the next one. The other strips
  // kind requests every core first and then waits for them all.
  const Pattern pattern = kind.cluster_work == ddr::ClusterWork::strips_one_core_at_a_time
                              ? Pattern::one_at_a_time
                              : Pattern::all_then_await;
  ForEachStrip(input, header, pattern, kind.core_call.code,
               [&](const StripCall& call) { return StripParamsOf(input, header, call); });
}

// Always requests all cores before waiting; the strip parameters are extended with the clip
// bounds.
void CPU::Clip(const ddr::FuncHeader& header) {
  const auto& clip = static_cast<const ddr::ClipHeader&>(header);
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  ForEachStrip(input, header, Pattern::all_then_await, ddr::CoreCallOf(header.type).code,
               [&](const StripCall& call) {
                 return ClipParams{StripParamsOf(input, header, call), clip.min, clip.max};
               });
}

// Runs one core at a time. Its parameters carry the per-channel multipliers and adders and the
// relu multiplier, which ScaleParams takes in place of StripParams.
void CPU::Scale(const ddr::FuncHeader& header) {
  const auto& scale = static_cast<const ddr::ScaleHeader&>(header);
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  ForEachStrip(input, header, Pattern::one_at_a_time, ddr::CoreCallOf(header.type).code,
               [&](const StripCall& call) {
                 return ScaleParams{call.source,
                                    call.destination,
                                    scale.multipliers,
                                    scale.adders,
                                    call.width,
                                    header.height,
                                    input.substrate_width,
                                    header.substrate_width,
                                    header.aligned_channels,
                                    scale.relu_multiplier};
               });
}

}  // namespace kova
