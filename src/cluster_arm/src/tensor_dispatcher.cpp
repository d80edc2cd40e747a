#include "cluster_gather.h"
#include "tensor_dispatchers.h"

namespace kova {

void TensorDispatcher::Process(const ddr::FuncHeader& header) {
  if (link_.is_multi_unit) {
    link_.ClusterSync();  // every cluster's part of the input is written
    if (link_.cluster_number != 0) {
      link_.ClusterSync();  // cluster 0 has written every cluster's part
      return;
    }
  }
  ProcessInternal(header);
  link_.ClusterSync();
}

// The copy goes behind the function's own buffer. Reshape and transpose get
// the real channels only, so producer and consumer agree on one pixel
// stride whatever the parity of either's channel count.
TensorView TensorDispatcher::PrepareInput(const ddr::FuncHeader& header, bool whole_pixels) {
  const ddr::FuncHeader& input = link_.Header(header.input);
  if (!link_.is_multi_unit && whole_pixels)
    return {input.data, input.aligned_channels, input.substrate_width};
  float* copy = header.data + std::size_t{header.substrate_height} * header.substrate_width *
                                  header.aligned_channels;
  const PixelFloats floats = whole_pixels ? PixelFloats::stored : PixelFloats::real;
  GatherRows(link_, input.number, copy, floats);
  return {copy, whole_pixels ? input.aligned_channels : input.channels, input.side_width};
}

}  // namespace kova
