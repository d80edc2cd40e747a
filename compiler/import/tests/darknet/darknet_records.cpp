/*
 * Runs the reader's DarkNet load through a handle and copies out its result, message, network info
 * and every record. A second helper uses such a load to name the reference layers that the
 * graph-output records stand for.
 */
#include "darknet_records.h"

#include <gtest/gtest.h>

namespace kova::testing {

darknet_load LoadDarkNet(const std::string& cfg, const std::vector<char>& weights) {
  darknet_load load;
  std::int32_t handle = 0;
  // If no handle can be created, the load keeps result -1, an empty message and no records.
  if (onnx_reader::Create(&handle) != READER_OK) return load;
  load.result =
      onnx_reader::LoadDarkNet(handle, cfg.data(), static_cast<std::uint32_t>(cfg.size()),
                               weights.data(), static_cast<std::uint32_t>(weights.size()));
  // Text, info and records are read even after a failed load, so refusal tests can compare
  // messages. The handle is destroyed only after everything is copied out.
  load.message = onnx_reader::GetErrorText(handle);
  onnx_reader::GetNetworkInfo(handle, &load.info);
  load.records.resize(static_cast<std::size_t>(onnx_reader::GetNodeCount(handle)));
  for (std::size_t i = 0; i < load.records.size(); ++i) {
    onnx_reader::GetNode(handle, static_cast<std::int32_t>(i), &load.records[i]);
  }
  onnx_reader::Destroy(handle);
  return load;
}

void FindOutputLayers(const std::string& cfg, const DarkNetReference& reference,
                      std::vector<std::size_t>& output_layers) {
  output_layers.clear();
  const darknet_load load = LoadDarkNet(cfg, reference.weights());
  ASSERT_EQ(load.result, READER_OK) << load.message;
  // Record r stands for layer record_layers[r], so each graph-output record maps to a layer
  // number.
  const std::vector<std::size_t> record_layers = RecordLayers(reference.layers());
  ASSERT_EQ(record_layers.size(), load.records.size());
  for (std::size_t r = 0; r < load.records.size(); ++r) {
    if (load.records[r].is_graph_output != 0) output_layers.push_back(record_layers[r]);
  }
}

}  // namespace kova::testing
