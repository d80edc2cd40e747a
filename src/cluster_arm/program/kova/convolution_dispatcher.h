#pragma once

#include "kova/convolution_steps.h"
#include "kova/convolution_tiling.h"
#include "kova/kernel_processing_dispatcher.h"
#include "kova/weight_column_store.h"

namespace kova {

// An ordinary convolution as a tiled product of matrices: the CPU fills
// each core's A (input windows) and B (weight columns) banks for one step
// while the cores multiply the banks of the step before, and stores every
// finished F tile of results from the C banks. A core's part of a step is
// run by whichever thread of the cluster takes it first
// (kova/convolution_steps.h). Weight columns it has laid out once it
// keeps, and points the cores at them instead of filling the B banks.
class ConvolutionDispatcher : public KernelProcessingDispatcher {
 public:
  // The whole convolution: request, the tiled loops, completion.
  void ClusterConvolution(const float* src, float* dst, const float* weights, const float* biases,
                          std::uint32_t src_substrate_width, std::uint32_t src_channels,
                          std::uint32_t dst_width, std::uint32_t dst_height,
                          std::uint32_t dst_substrate_width, std::uint32_t dst_channels,
                          std::uint32_t kernel_width, std::uint32_t kernel_height,
                          std::uint32_t stride_width, std::uint32_t stride_height,
                          float relu_multiplier);
  // Lets go of the weight columns kept for the loaded model.
  void ForgetWeightColumns() { weight_columns.Clear(); }
  // Ends the sleep of every thread waiting for a convolution step, so it
  // looks at its stop request.
  void WakeStepWaiters() { steps.WakeAll(); }

 protected:
  void InternalInitialization() override;
  void InternalProcess() override;

 private:
  struct Tile {
    std::uint32_t xy_first, positions, f, channels, c_bank;
  };
  struct Operands {
    const float *src, *weights, *biases;
    float* dst;
  };
  // A step's place among its call's kept columns (no call where they are
  // not kept), and what this cluster does with them.
  struct StepColumns {
    CallColumns* call;
    std::uint32_t step;
    CallColumns::Use use;
  };
  void Convol_fCluster(const ConvolutionTiling& t, const Operands& operands);
  void LoadStep(const ConvolutionTiling& t, const Operands& operands, const Tile& tile,
                std::uint32_t core, std::uint32_t k, std::uint32_t ky, std::uint32_t ab,
                const StepColumns& columns) const;
  void LoadWeightColumns(const ConvolutionTiling& t, const Operands& operands, const Tile& tile,
                         std::uint32_t core, std::uint32_t k, std::uint32_t ky, std::uint32_t ab,
                         const StepColumns& columns) const;
  void StoreTile(const ConvolutionTiling& t, const Operands& operands, const Tile& tile) const;
  bool CallIfFree(std::uint32_t core, const ConvolutionParams& params);
  void FinishStep(std::uint32_t step);
  void ApplyPRelu() const;

  ConvolutionSteps steps;
  // Whether each core has taken a call since the program started.
  bool met[VXU_IN_CLUSTER] = {};
  WeightColumnStore weight_columns;
};

}  // namespace kova
