#pragma once

#include "kova/cpu.h"

namespace kova {

// Core c's strip starts after the columns of the cores before it, in the
// input and in the output alike. A tensor narrower than four columns still
// lists a width for every core, so a strip may start past its last column:
// that core has nothing to do and is not called.
template <typename Params>
void CPU::ForEachStrip(const ddr::FuncHeader& input, const ddr::FuncHeader& output, Pattern pattern,
                       std::uint32_t function, Params params) {
  const ClusterLink link = LinkOf(*this);
  std::uint32_t input_column = 0;
  std::uint32_t output_column = 0;
  bool requested[VXU_IN_CLUSTER] = {};
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
    if (input_column < input.side_width && input.width[core] != 0) {
      const StripCall call{core, input.data + std::size_t{input_column} * input.aligned_channels,
                           output.data + std::size_t{output_column} * output.aligned_channels,
                           input.width[core]};
      link.Request(core, function, params(call));
      if (pattern == Pattern::one_at_a_time) {
        link.Await(core);
      } else {
        requested[core] = true;
      }
    }
    input_column += input.width[core];
    output_column += output.width[core];
  }
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
    if (requested[core]) link.Await(core);
  }
}

}  // namespace kova
