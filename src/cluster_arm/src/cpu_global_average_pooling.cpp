#include "cpu_strips.h"
#include "kova/cpu.h"

namespace kova {

// Each core sums its strip into one pixel behind the output buffer (pixel c
// for core c; the margins of the buffer may hold a consumer's padding);
// core 0 then adds the partial sums and scales them by the pixel count of
// the whole tensor.
//
// A cluster of a multi-unit model holds only its share of the input rows.
// Its average of them waits in the pixel after the cores' sums until every
// cluster has one; then each cluster adds up all four into its own output,
// so that the result is whole everywhere, like any other one-row tensor.
void CPU::GlobalAveragePooling(const ddr::FuncHeader& header) {
  const ClusterLink link = LinkOf(*this);
  const ddr::FuncHeader& input = Header(header.input);
  const std::uint32_t pixel = header.aligned_channels;
  const std::size_t scratch_offset =
      std::size_t{header.substrate_height} * header.substrate_width * pixel;
  const auto scratch_pixel = [&](const ddr::FuncHeader& own, std::uint32_t index) {
    return own.substrate + scratch_offset + std::size_t{index} * pixel;
  };
  float* sources[VXU_IN_CLUSTER] = {};
  ForEachStrip(input, header, Pattern::one_at_a_time, ddr::RPC::global_average_pooling,
               [&](const StripCall& call) {
                 sources[call.core] = scratch_pixel(header, call.core);
                 return GlobalAveragePoolingParams{call.source,  sources[call.core],    call.width,
                                                   input.height, input.substrate_width, pixel,
                                                   1.0f};
               });
  const bool rows_split = is_multi_unit && input.side_height > 1;
  const float pixels = static_cast<float>(input.side_width * input.side_height);
  float* average = rows_split ? scratch_pixel(header, VXU_IN_CLUSTER) : header.data;
  link.Request(
      0, ddr::RPC::collect_pixels,
      CollectPixelsParams{
          {sources[0], sources[1], sources[2], sources[3]}, average, pixel, 1.0f / pixels});
  link.Await(0);
  if (!rows_split) return;

  link.ClusterSync();  // every cluster's average of its rows is written
  CollectPixelsParams collect{{}, header.data, pixel, 1.0f};
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    collect.sources[k] = scratch_pixel(Header(k, header.number), VXU_IN_CLUSTER);
  }
  link.Request(0, ddr::RPC::collect_pixels, collect);
  link.Await(0);
  link.ReuseSync();
}

}  // namespace kova
