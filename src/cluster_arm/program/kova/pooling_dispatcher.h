#pragma once

#include "kova/kernel_processing_dispatcher.h"

namespace kova {

// Pooling, and as a second instance depthwise convolution: each core takes
// a vertical strip of the output and works through it in batches of output
// rows. The CPU loads the next batch's input lines into a core's spare
// input bank and stores the previous batch's output from its spare output
// bank while the cores compute; lines too long for the banks are read or
// written by the cores in DDR directly.
class PoolingDispatcher : public KernelProcessingDispatcher {
 protected:
  void InternalInitialization() override;
  void InternalProcess() override;

 private:
  struct Batch {
    std::uint32_t first_line, lines;
  };
  struct Strip {
    bool active;
    std::uint32_t width;  // output pixels
    const float* input;   // first input pixel of the strip's windows
    float* output;
  };
  void UseBanks(std::uint32_t input_first, std::uint32_t input_second, std::uint32_t output_first,
                std::uint32_t output_second, std::uint32_t buffer_floats);
  void LoadInput(std::uint32_t core, const Batch& batch, float* buffer) const;
  void StoreOutput(std::uint32_t core, const Batch& batch, const float* buffer) const;
  void ProcessLines(const Batch& batch, bool is_last);
  void RestorePerimeter() const;

  float* input_buffers[VXU_IN_CLUSTER][2] = {};
  float* output_buffers[VXU_IN_CLUSTER][2] = {};
  float* depthwise_convolution_tmp[VXU_IN_CLUSTER][2] = {};
  std::uint32_t input_buffer_floats = 0;
  std::uint32_t output_buffer_floats = 0;
  std::uint32_t src_substrate_width[VXU_IN_CLUSTER] = {};
  std::uint32_t dst_substrate_width[VXU_IN_CLUSTER] = {};
  // Which of each core's two input and output buffers the cores use now.
  std::uint32_t input_current = 0;
  std::uint32_t output_current = 0;
  // Set per call.
  Strip strips[VXU_IN_CLUSTER] = {};
  std::uint32_t batch_lines = 0;  // output rows of every batch but a shorter last one
  bool input_direct = false;
  bool output_direct = false;
};

}  // namespace kova
