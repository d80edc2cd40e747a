// Weights the reader computes for a BatchNormalization that no layer before
// it folds: a SCALE record's scale and shift per channel.

#include <cmath>

#include "constants/record_constants.h"
#include "reader_messages.h"

std::int32_t FoldStandaloneBatchNorm(const record_constants& r) {
  onnx_node& record = r.record;
  const auto n = static_cast<std::size_t>(record.bn_number);
  float* scale = r.buffers.Allocate(n);
  float* shift = r.buffers.Allocate(n);
  if (scale == nullptr || shift == nullptr) {
    r.message.Append(kNoBufferMemory);
    return READER_NO_MEMORY;
  }
  for (std::size_t i = 0; i < n; ++i) {
    scale[i] = record.bn_scale[i] / sqrtf(record.bn_variance[i] + record.bn_epsilon);
    shift[i] =
        static_cast<float>(static_cast<double>(record.bn_bias[i]) -
                           static_cast<double>(record.bn_mean[i]) * static_cast<double>(scale[i]));
  }
  record.weights = scale;
  record.bias = shift;
  record.weights_number = record.bias_number = record.bn_number;
  record.bias_present = 1;
  return READER_OK;
}
