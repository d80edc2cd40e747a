/*
 * Flags each work record 1 when its keep is exactly 1 and its type's layer row is marked kept,
 * else 0.
 */
#include "layer_types.h"
#include "passes/record_list_passes.h"

std::vector<std::int32_t> KeptRecords(const std::vector<onnx_node>& work) {
  std::vector<std::int32_t> kept(work.size(), 0);
  for (std::size_t j = 0; j < work.size(); ++j) {
    const layer_type_row* row = FindLayerType(work[j].type);
    kept[j] = work[j].keep == 1 && row != nullptr && row->kept;
  }
  return kept;
}
