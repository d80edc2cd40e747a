#pragma once

#include <cstdint>

#include "kova/ddr.h"

namespace kova {

// The cluster CPU's side of a window operation (convolution, depthwise
// convolution, pooling): it completes the input around this cluster's rows
// (seams from the neighbouring clusters, padding), then lets the subclass
// stream the work through the vector cores' banks.
class KernelProcessingDispatcher {
 public:
  virtual ~KernelProcessingDispatcher() = default;

  void Initialization(std::uint32_t cluster, ddr::CPUInterproc* const (&clusters)[CLUSTERS],
                      ddr::VXUInterproc* const (&cores)[VXU_IN_CLUSTER], std::uint8_t* const (*banks)[VXU_BANKS]);
  // Runs one kernel function of this cluster's model.
  void Process(const ddr::KernelFuncHeader& header);
  void PrepareInput();

 protected:
  virtual void InternalInitialization() {}
  virtual void InternalProcess() = 0;

  const ddr::FuncHeader& Header(std::uint32_t cluster, std::uint32_t number) const {
    return *model_headers[cluster]->func_header_table[number].item;
  }
  const ddr::FuncHeader& Input() const { return Header(cluster_number, convolution_header.input); }
  float* Bank(std::uint32_t core, std::uint32_t bank) const { return reinterpret_cast<float*>(vxu_buffers[core][bank]); }

  std::uint32_t cluster_number = 0;
  ddr::CPUInterproc* cpu_interproc[CLUSTERS] = {};
  ddr::VXUInterproc* vxu_interproc[VXU_IN_CLUSTER] = {};
  ddr::ModelHeader* model_headers[CLUSTERS] = {};
  std::uint8_t* vxu_buffers[VXU_IN_CLUSTER][VXU_BANKS] = {};
  // The header being processed; pooling headers, which are shorter, are
  // copied into the same place.
  ddr::ConvolutionHeader convolution_header{};
  bool is_multi_unit = false;

 private:
  void ClusterSync() const;
  void ShareOneRowResult() const;
  void CopyTopSeam(const ddr::FuncHeader& input, std::uint32_t lines) const;
  void CopyBottomSeam(const ddr::FuncHeader& input, std::uint32_t lines) const;
};

}  // namespace kova
