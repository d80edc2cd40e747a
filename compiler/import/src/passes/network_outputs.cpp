/*
 * Flags validated records that nothing reads as network outputs, and takes the label dimension
 * from the last final record's channel count.
 */
#include "passes/record_list_passes.h"

void MarkNetworkOutputs(std::vector<onnx_node>& validated) {
  for (onnx_node& record : validated) {
    if (record.outputs_number == 0) record.is_output = 1;
  }
}

void LabelNetworkResult(std::vector<onnx_node>& final_records) {
  // An empty list is left without a label dimension.
  if (!final_records.empty()) final_records.back().label_dim = final_records.back().output_channels;
}
