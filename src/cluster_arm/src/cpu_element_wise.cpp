// The one-input element-wise functions: each core transforms its strip.
#include "cluster_gather.h"
#include "kova/cpu.h"
#include "cpu_strips.h"
#include "rpc_values.h"

namespace kova {

RpcParams CPU::StripParams(const ddr::FuncHeader& input, const ddr::FuncHeader& output, const StripCall& call) {
  return {AddressValue(call.source),  AddressValue(call.destination), call.width, output.height,
          input.substrate_width,      output.substrate_width,         output.aligned_channels};
}

void CPU::Abs(const ddr::FuncHeader& header) {
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  ForEachStrip(input, header, Pattern::one_at_a_time, ddr::RPC::abs,
               [&](const StripCall& call) { return StripParams(input, header, call); });
}

void CPU::Clip(const ddr::FuncHeader& header) {
  const auto& clip = static_cast<const ddr::ClipHeader&>(header);
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  ForEachStrip(input, header, Pattern::all_then_await, ddr::RPC::clip, [&](const StripCall& call) {
    return StripParams(input, header, call).Append({FloatValue(clip.min), FloatValue(clip.max)});
  });
}

void CPU::Sigmoid(const ddr::FuncHeader& header) {
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  ForEachStrip(input, header, Pattern::all_then_await, ddr::RPC::sigmoid,
               [&](const StripCall& call) { return StripParams(input, header, call); });
}

void CPU::Scale(const ddr::FuncHeader& header) {
  const auto& scale = static_cast<const ddr::ScaleHeader&>(header);
  const ddr::FuncHeader& input = WholeOperand(LinkOf(*this), header);
  ForEachStrip(input, header, Pattern::one_at_a_time, ddr::RPC::scale, [&](const StripCall& call) {
    return RpcParams{AddressValue(call.source),      AddressValue(call.destination),
                     AddressValue(scale.multipliers), AddressValue(scale.adders),
                     call.width,                     header.height,
                     input.substrate_width,          header.substrate_width,
                     header.aligned_channels,        FloatValue(scale.relu_multiplier)};
  });
}

}  // namespace kova
