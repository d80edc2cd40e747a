#include "cpu_strips.h"
#include "rpc_values.h"

namespace kova {

// Each core sums its strip into one pixel of the output buffer (pixel c for
// core c); core 0 then adds the partial sums and scales them by the pixel
// count of the whole tensor.
void CPU::GlobalAveragePooling(const ddr::FuncHeader& header) {
  const ddr::FuncHeader& input = Header(header.input);
  std::size_t sources[VXU_IN_CLUSTER] = {};
  ForEachStrip(input, header, Pattern::one_at_a_time, ddr::RPC::global_average_pooling,
               [&](const StripCall& call) {
                 sources[call.core] = AddressValue(call.destination);
                 return RpcParams{AddressValue(call.source), AddressValue(call.destination), call.width,
                                  input.height,              input.substrate_width,          input.aligned_channels,
                                  FloatValue(1.0f)};
               });
  const float pixels = static_cast<float>(input.side_width * input.side_height);
  Request(0, ddr::RPC::collect_pixels,
          {sources[0], sources[1], sources[2], sources[3], AddressValue(header.data), input.aligned_channels,
           FloatValue(1.0f / pixels)});
  Await(0);
}

}  // namespace kova
