#pragma once

// The three record lists of an ONNX load (onnx_node.h tells what each
// holds) and the maps between their positions.

#include <cstdint>
#include <set>
#include <vector>

#include "onnx_node.h"

struct record_lists {
  std::vector<onnx_node> work_nodes;
  std::vector<onnx_node> validated_nodes;
  std::vector<onnx_node> final_nodes;
  std::vector<std::int32_t> keep_flags;  // per work record
  std::vector<std::int32_t> validated_to_work;
  std::vector<std::int32_t> final_tags;  // validated position, -1 for added records
  // Work indices of Reshapes that move values in the board's own order.
  std::set<std::int32_t> stored_order_reshapes;
  bool conv_transpose_present = false;

  void Clear() { *this = record_lists(); }
};
