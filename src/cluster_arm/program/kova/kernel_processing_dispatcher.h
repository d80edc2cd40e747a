#pragma once

#include <cstdint>

#include "kova/cluster_link.h"
#include "kova/ddr.h"

namespace kova {

// The cluster CPU's side of a window operation (convolution, depthwise
// convolution, pooling): it completes the input around this cluster's rows
// (seams from the neighbouring clusters, padding), then lets the subclass
// stream the work through the vector cores' banks.
class KernelProcessingDispatcher {
 public:
  virtual ~KernelProcessingDispatcher() = default;

  // `link`'s tables must outlive the dispatcher's use; `banks` points at
  // the cluster's four rows of eight bank pointers.
  void Initialization(const ClusterLink& link, std::uint8_t* const (*banks)[VXU_BANKS]);
  // Runs one kernel function of this cluster's model.
  void Process(const ddr::KernelFuncHeader& header);
  void PrepareInput();

 protected:
  virtual void InternalInitialization() {}
  virtual void InternalProcess() = 0;

  const ddr::FuncHeader& Input() const { return link.Header(convolution_header.input); }
  float* Bank(std::uint32_t core, std::uint32_t bank) const {
    return reinterpret_cast<float*>(vxu_buffers[core][bank]);
  }

  ClusterLink link{};
  std::uint8_t* vxu_buffers[VXU_IN_CLUSTER][VXU_BANKS] = {};
  // The header being processed; pooling headers, which are shorter, are
  // copied into the same place.
  ddr::ConvolutionHeader convolution_header{};

 private:
  void ShareOneRowResult() const;
  void CopyTopSeam(const ddr::FuncHeader& input, std::uint32_t lines) const;
  void CopyBottomSeam(const ddr::FuncHeader& input, std::uint32_t lines) const;
};

}  // namespace kova
