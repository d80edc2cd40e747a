#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "onnx_reader.h"

namespace {

std::vector<char> ReadModel(const std::string& name) {
  std::ifstream file(std::string(KOVA_READER_MODELS_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Load {
  std::int32_t result;
  std::string message;
  std::int32_t node_count;
};

Load LoadBytes(const void* bytes, std::uint32_t size) {
  std::int32_t handle = 0;
  EXPECT_EQ(onnx_reader::Create(&handle), READER_OK);
  Load load;
  load.result = onnx_reader::LoadEx(handle, bytes, size);
  load.message = onnx_reader::GetErrorText(handle);
  load.node_count = onnx_reader::GetNodeCount(handle);
  onnx_reader::Destroy(handle);
  return load;
}

Load LoadModel(const std::string& name) {
  const auto bytes = ReadModel(name);
  return LoadBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(LoadOnnx, UnparsableBytesReplaceTheMessage) {
  const unsigned char bytes[] = {0xff, 0xff, 0xff, 0xff};
  const Load load = LoadBytes(bytes, sizeof bytes);
  EXPECT_EQ(load.result, READER_MODEL_ERROR);
  EXPECT_EQ(load.message, "ERROR: Failed to read the onnx model file.");
  EXPECT_EQ(load.node_count, 0);
}

TEST(LoadOnnx, BufferBeyondTheStreamCountIsRefusedUnread) {
  // The size alone is refused; the byte behind the pointer is never read.
  const char byte = 0;
  const Load load = LoadBytes(&byte, 0x80000000u);
  EXPECT_EQ(load.result, READER_MODEL_ERROR);
  EXPECT_EQ(load.message, "ERROR: Failed to read the onnx model file.");
}

TEST(LoadOnnx, CheckerRefusalCarriesTheCheckersWords) {
  const Load load = LoadModel("relu_ir9_opset13.onnx");
  EXPECT_EQ(load.result, READER_MODEL_ERROR);
  const std::string prefix = "Error in onnx_class Load().";
  ASSERT_EQ(load.message.compare(0, prefix.size(), prefix), 0) << load.message;
  EXPECT_NE(load.message.find("ir_version", prefix.size()), std::string::npos) << load.message;
}

TEST(LoadOnnx, ModernModelGetsBothVersionWarnings) {
  const Load load = LoadModel("relu_ir7_opset11.onnx");
  const std::string warnings =
      "Warning: Model ONNX IR Version is 7. Supported ONNX IR Version 6."
      "Warning: Model ONNX Opset Version is 11. Supported ONNX Opset Version 7.";
  EXPECT_EQ(load.message.compare(0, warnings.size(), warnings), 0) << load.message;
}

TEST(LoadOnnx, SupportedVersionsGiveNoWarning) {
  const Load load = LoadModel("relu_ir6_opset7.onnx");
  EXPECT_EQ(load.message.find("Warning"), std::string::npos) << load.message;
}

TEST(LoadOnnx, FailedParseAfterALoadLeavesNoRecords) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  const auto model = ReadModel("relu_ir6_opset7.onnx");
  onnx_reader::LoadEx(handle, model.data(), static_cast<std::uint32_t>(model.size()));
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(onnx_reader::LoadEx(handle, garbage, sizeof garbage), READER_MODEL_ERROR);
  EXPECT_EQ(onnx_reader::GetNodeCount(handle), 0);
  onnx_reader::Destroy(handle);
}

}  // namespace
