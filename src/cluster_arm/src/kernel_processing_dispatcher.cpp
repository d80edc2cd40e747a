#include "kova/kernel_processing_dispatcher.h"

#include <algorithm>
#include <cstring>

#include "dma.h"
#include "kova/function_footprint.h"
#include "kova/function_kinds.h"
#include "padding.h"

namespace kova {

using ddr::LineFloats;

void KernelProcessingDispatcher::Initialization(const ClusterLink& cluster,
                                                std::uint8_t* const (*banks)[VXU_BANKS]) {
  link = cluster;
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    for (std::uint32_t b = 0; b < VXU_BANKS; ++b) vxu_buffers[c][b] = banks[c][b];
  }
  InternalInitialization();
}

void KernelProcessingDispatcher::Process(const ddr::KernelFuncHeader& header) {
  std::memcpy(static_cast<void*>(&convolution_header), &header, ddr::HeaderBytes(header.type));
  // The other clusters' producers must be complete before seams are read.
  link.ClusterSync();
  PrepareInput();
  InternalProcess();
  ShareOneRowResult();
  // With buffer reuse a later function may overwrite what a slower cluster
  // still reads as its seam.
  link.ReuseSync();
}

// A one-row result is held whole by every cluster. From a one-row input
// each cluster computes it; from taller inputs only cluster 0's windows
// cover the right rows, and the others take its row.
void KernelProcessingDispatcher::ShareOneRowResult() const {
  const ddr::FuncHeader& output = link.Header(convolution_header.number);
  if (!link.is_multi_unit || output.side_height != 1 || Input().side_height <= 1) return;
  link.ClusterSync();  // cluster 0's row is written
  if (link.cluster_number == 0) return;
  dma::Copy(link.Header(0, output.number).data, output.data,
            output.side_width * output.aligned_channels);
}

void KernelProcessingDispatcher::PrepareInput() {
  const ddr::FuncHeader& input = Input();
  if (convolution_header.top_seam_height > 0) {
    CopyTopSeam(input, static_cast<std::uint32_t>(convolution_header.top_seam_height));
  }
  if (convolution_header.bottom_seam_height > 0) {
    CopyBottomSeam(input, static_cast<std::uint32_t>(convolution_header.bottom_seam_height));
  }
  SetPadding(convolution_header.padding, input.data, !link.ReusesBuffers());
}

// The lines just above this cluster's rows are the last rows of the clusters
// before it, nearest first. A seam taller than the previous cluster's rows
// reaches on into the cluster before that rather than into the previous
// cluster's margin, which that cluster is filling at the same time.
void KernelProcessingDispatcher::CopyTopSeam(const ddr::FuncHeader& input,
                                             std::uint32_t lines) const {
  float* destination = input.data;
  for (std::uint32_t cluster = link.cluster_number; cluster-- > 0 && lines > 0;) {
    const ddr::FuncHeader& source = link.Header(cluster, input.number);
    const std::uint32_t count = std::min(lines, source.height);
    destination -= count * LineFloats(input);
    dma::Copy(source.data + (source.height - count) * LineFloats(source), destination, count,
              source.aligned_channels * source.side_width,
              static_cast<std::uint32_t>(LineFloats(source)),
              static_cast<std::uint32_t>(LineFloats(input)));
    lines -= count;
  }
}

void KernelProcessingDispatcher::CopyBottomSeam(const ddr::FuncHeader& input,
                                                std::uint32_t lines) const {
  float* destination = input.data + input.height * LineFloats(input);
  for (std::uint32_t cluster = link.cluster_number + 1; cluster < CLUSTERS && lines > 0;
       ++cluster) {
    const ddr::FuncHeader& source = link.Header(cluster, input.number);
    const std::uint32_t count = std::min(lines, source.height);
    dma::Copy(source.data, destination, count, source.aligned_channels * source.side_width,
              static_cast<std::uint32_t>(LineFloats(source)),
              static_cast<std::uint32_t>(LineFloats(input)));
    destination += count * LineFloats(input);
    lines -= count;
  }
}

}  // namespace kova
