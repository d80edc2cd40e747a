// Layers that reach no declared graph output compute nothing anyone asked
// for: they are left out, so that a network's results are exactly the
// outputs its graph declares.

#include <set>
#include <string>

#include "passes/graph_passes.h"

void LeaveOutUndeclaredEnds(std::vector<onnx_node>& work, const graph_lookup& graph) {
  std::set<std::string> declared;
  for (const onnx::ValueInfoProto& output : graph.graph().output())
    declared.insert(graph.TraceUnchanged(output.name()));
  std::vector<bool> reaches(work.size(), false);
  std::vector<std::int32_t> pending;
  for (std::size_t j = 0; j < work.size(); ++j) {
    const onnx::NodeProto& node = graph.GraphNodeOf(static_cast<std::int32_t>(j));
    for (const std::string& output : node.output()) {
      if (!output.empty() && declared.contains(output)) {
        reaches[j] = true;
        pending.push_back(static_cast<std::int32_t>(j));
        break;
      }
    }
  }
  // Everything a reached record reads reaches the same output.
  while (!pending.empty()) {
    const onnx_node& record = work[static_cast<std::size_t>(pending.back())];
    pending.pop_back();
    for (std::int32_t i = 0; i < record.inputs_number; ++i) {
      const auto producer = static_cast<std::size_t>(record.inputs[i]);
      if (reaches[producer]) continue;
      reaches[producer] = true;
      pending.push_back(record.inputs[i]);
    }
  }
  for (std::size_t j = 0; j < work.size(); ++j) {
    if (!reaches[j]) work[j].keep = 0;
  }
}
