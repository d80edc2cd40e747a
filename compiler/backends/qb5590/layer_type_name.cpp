/*
 * Maps a layer type number to the name used in messages. Indices inside the table are looked up
 * directly, 39 and 46 are named by hand, and any other number, negatives included, gives "".
 */
#include "qb5590/format_rules.h"

namespace kova::qb5590 {

const char* LayerTypeName(std::int32_t layer_type) {
  static const char* const kNames[] = {
      "UNKNOWN",    "CONV",           "DENSE",     "RELU",      "CONCAT",
      "MAXPOOL",    "AVERAGEPOOL",    "GLOBALAVERAGEPOOL",     "DROPOUT",
      "ADD",        "SUB",            "RESHAPE",   "SOFTMAX",   "LRN",
      "BATCH_NORM", "UPSAMPLE",       "REORG",     "ADD_CONST", "MUL_CONST",
      "UNSQUEEZE",  "CAST",           "TRANSPOSE", "SQUEEZE",   "LSTM",
      "SCALE",      "MATMUL",         "PAD",       "MUL",       "TYPE_DIV",
      "DIV_CONST",  "SUB_CONST",      "SLICE",     "CONV_TRANSPOSE",
      "ABS",        "SIGMOID",        "FLATTEN"};
  // The bound comes from the array itself, so a name appended to the table is reachable at once.
  constexpr std::int32_t kNamed = sizeof kNames / sizeof kNames[0];
  if (layer_type >= 0 && layer_type < kNamed) return kNames[layer_type];
  if (layer_type == 39) return "RESIZE";
  if (layer_type == 46) return "CLIP";
  return "";
}

}  // namespace kova::qb5590
