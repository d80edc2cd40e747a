#include "cluster_gather.h"
#include "tensor_dispatchers.h"

namespace kova {

// Each cluster computes its own share of the output channels, from the
// whole input vector, on vector core 0.
void DenseDispatcher::Process(const ddr::DenseHeader& header) {
  link_.ClusterSync();  // every cluster's part of the input is written
  const std::uint32_t outputs = header.cluster_output_aligned_channels;
  if (outputs != 0) {
    const std::uint32_t inputs = PrepareInput(header);
    link_.Request(0, ddr::RPC::dense,
                  DenseParams{header.data + outputs, header.data, header.weights, header.biases,
                              header.prelus, inputs, outputs, header.relu_multiplier});
    link_.Await(0);
  }
  link_.ReuseSync();
}

std::uint32_t DenseDispatcher::PrepareInput(const ddr::DenseHeader& header) {
  float* vector = header.data + header.cluster_output_aligned_channels;
  return static_cast<std::uint32_t>(GatherRows(link_, header.input, vector, PixelFloats::stored) -
                                    vector);
}

}  // namespace kova
