#include "darknet_records.h"

namespace kova::testing {

darknet_load LoadDarkNet(const std::string& cfg, const std::vector<char>& weights) {
  darknet_load load;
  std::int32_t handle = 0;
  if (onnx_reader::Create(&handle) != READER_OK) return load;
  load.result =
      onnx_reader::LoadDarkNet(handle, cfg.data(), static_cast<std::uint32_t>(cfg.size()),
                               weights.data(), static_cast<std::uint32_t>(weights.size()));
  load.message = onnx_reader::GetErrorText(handle);
  onnx_reader::GetNetworkInfo(handle, &load.info);
  load.records.resize(static_cast<std::size_t>(onnx_reader::GetNodeCount(handle)));
  for (std::size_t i = 0; i < load.records.size(); ++i) {
    onnx_reader::GetNode(handle, static_cast<std::int32_t>(i), &load.records[i]);
  }
  onnx_reader::Destroy(handle);
  return load;
}

}  // namespace kova::testing
