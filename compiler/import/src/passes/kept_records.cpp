#include <algorithm>

#include "passes/record_list_passes.h"

namespace {

constexpr std::int32_t kKeptTypes[] = {
    CONV, DENSE, CONCAT, MAXPOOL, AVERAGEPOOL, GLOBALAVERAGEPOOL, ADD, SUB, RESHAPE, UPSAMPLE, TRANSPOSE,
    LSTM, SCALE, MATMUL, MUL, TYPE_DIV, SLICE, CONV_TRANSPOSE, ABS, SIGMOID, FLATTEN, RESIZE, EXP,
    SQRT, RECIPROCAL, CEIL, FLOOR, NEG, CLIP, LOG, POW,
};

}  // namespace

std::vector<std::int32_t> KeptRecords(const std::vector<onnx_node>& work) {
  std::vector<std::int32_t> kept(work.size(), 0);
  for (std::size_t j = 0; j < work.size(); ++j) {
    kept[j] = work[j].keep == 1 && std::ranges::count(kKeptTypes, work[j].type) > 0;
  }
  return kept;
}
