/*
 * Tests the onnx_reader handle API from outside: each test creates a handle and passes LoadEx a
 * byte buffer, either read from a model file under KOVA_READER_MODELS_DIR or built in memory with
 * the ONNX protobuf types. It then reads back the result code, error text, node count or a node,
 * and destroys the handle. LoadBytes fixes that create, load, query, destroy order so that every
 * query runs while the handle is still alive. The cases cover unparsable bytes, an oversized
 * length, a checker refusal, version warnings, the state left by a failed reload, and a weight
 * tensor of tens of megabytes.
 */
#include <gtest/gtest.h>
#include <onnx/onnx_pb.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "onnx_reader.h"

namespace {

// EXPECT_TRUE reports a missing file but does not stop the test, so an unopened stream gives an
// empty vector and the load that follows sees zero bytes.
std::vector<char> ReadModel(const std::string& name) {
  std::ifstream file(std::string(KOVA_READER_MODELS_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Holds what the handle reported, so a test can check it after LoadBytes has destroyed the handle.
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
  // The text is copied into a std::string before Destroy, so the message outlives the handle.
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
  // Four 0xff bytes are expected to fail the parse, giving READER_MODEL_ERROR, the fixed
  // read-failure message and zero nodes.
  const unsigned char bytes[] = {0xff, 0xff, 0xff, 0xff};
  const Load load = LoadBytes(bytes, sizeof bytes);
  EXPECT_EQ(load.result, READER_MODEL_ERROR);
  EXPECT_EQ(load.message, "ERROR: Failed to read the onnx model file.");
  EXPECT_EQ(load.node_count, 0);
}

TEST(LoadOnnx, BufferBeyondTheStreamCountIsRefusedUnread) {
  // The size alone is refused; the byte behind the pointer is never read.
  const char byte = 0;
  // 0x80000000u is 2147483648, one past the largest std::int32_t.
  const Load load = LoadBytes(&byte, 0x80000000u);
  EXPECT_EQ(load.result, READER_MODEL_ERROR);
  EXPECT_EQ(load.message, "ERROR: Failed to read the onnx model file.");
}

TEST(LoadOnnx, CheckerRefusalCarriesTheCheckersWords) {
  // The test expects the checker to refuse an IR 9 model: the message starts with the reader's
  // prefix and then carries the checker's own text, which names ir_version.
  const Load load = LoadModel("relu_ir9_opset13.onnx");
  EXPECT_EQ(load.result, READER_MODEL_ERROR);
  const std::string prefix = "Error in onnx_class Load().";
  ASSERT_EQ(load.message.compare(0, prefix.size(), prefix), 0) << load.message;
  // The search starts after the prefix, so only the checker's part of the message can match.
  EXPECT_NE(load.message.find("ir_version", prefix.size()), std::string::npos) << load.message;
}

TEST(LoadOnnx, ModernModelGetsBothVersionWarnings) {
  const Load load = LoadModel("relu_ir7_opset11.onnx");
  // The two warnings are joined with no separator. Comparing from offset 0 checks only the start
  // of the message, so further text may follow.
  const std::string warnings =
      "Warning: Model ONNX IR Version is 7. Supported ONNX IR Version 6."
      "Warning: Model ONNX Opset Version is 11. Supported ONNX Opset Version 7.";
  EXPECT_EQ(load.message.compare(0, warnings.size(), warnings), 0) << load.message;
}

TEST(LoadOnnx, SupportedVersionsGiveNoWarning) {
  const Load load = LoadModel("relu_ir6_opset7.onnx");
  // IR 6 and opset 7 are the versions named as supported in the warnings above, so no warning is
  // expected.
  EXPECT_EQ(load.message.find("Warning"), std::string::npos) << load.message;
}

TEST(LoadOnnx, FailedParseAfterALoadLeavesNoRecords) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  const auto model = ReadModel("relu_ir6_opset7.onnx");
  // This result is left unchecked; the first load only fills the handle with records so that the
  // failed load after it has something to clear.
  onnx_reader::LoadEx(handle, model.data(), static_cast<std::uint32_t>(model.size()));
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(onnx_reader::LoadEx(handle, garbage, sizeof garbage), READER_MODEL_ERROR);
  EXPECT_EQ(onnx_reader::GetNodeCount(handle), 0);
  onnx_reader::Destroy(handle);
}

// A 1 x 1 convolution of 512 channels into `filters` over one pixel, its
// weights as raw data (value i is i).
std::string ConvolutionModel(std::int64_t filters) {
  onnx::ModelProto model;
  model.set_ir_version(6);
  model.add_opset_import()->set_version(7);
  onnx::GraphProto& graph = *model.mutable_graph();
  graph.set_name("large_weights");
  // Declares a float tensor value with the given dimensions.
  const auto declare = [](onnx::ValueInfoProto* value, const char* name,
                          std::initializer_list<std::int64_t> dims) {
    value->set_name(name);
    auto* tensor = value->mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(onnx::TensorProto::FLOAT);
    for (const std::int64_t d : dims) tensor->mutable_shape()->add_dim()->set_dim_value(d);
  };
  declare(graph.add_input(), "x", {1, 512, 1, 1});
  declare(graph.add_output(), "y", {1, filters, 1, 1});
  onnx::TensorProto& weights = *graph.add_initializer();
  weights.set_name("w");
  weights.set_data_type(onnx::TensorProto::FLOAT);
  // The weight dimensions are filters x 512 x 1 x 1, output channels first, matching the input's
  // 512 channels and the output's `filters` channels.
  for (const std::int64_t d : {filters, std::int64_t{512}, std::int64_t{1}, std::int64_t{1}})
    weights.add_dims(d);
  std::string& raw = *weights.mutable_raw_data();
  // For 25000 filters this is 25000 * 512 * 4 = 51,200,000 bytes.
  raw.resize(static_cast<std::size_t>(filters) * 512 * sizeof(float));
  for (std::size_t i = 0; i < raw.size() / sizeof(float); ++i) {
    const float value = static_cast<float>(i);
    // memcpy writes each float's bytes in host byte order.
    std::memcpy(raw.data() + i * sizeof(float), &value, sizeof value);
  }
  onnx::NodeProto& conv = *graph.add_node();
  conv.set_op_type("Conv");
  conv.add_input("x");
  conv.add_input("w");
  conv.add_output("y");
  return model.SerializeAsString();
}

TEST(LoadOnnx, TensorOverFiftyMegabytesArrivesWhole) {
  // 25000 x 512 floats: 51.2 MB, past the size from which a chunked parse
  // stops reserving a string's whole length.
  constexpr std::int64_t kFilters = 25000;
  const std::string bytes = ConvolutionModel(kFilters);
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  ASSERT_EQ(onnx_reader::LoadEx(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
            READER_OK)
      << onnx_reader::GetErrorText(handle);
  onnx_node node;
  ASSERT_EQ(onnx_reader::GetNode(handle, 0, &node), READER_OK);
  // 25000 * 512 = 12,800,000 weights.
  ASSERT_EQ(node.weights_number, kFilters * 512);
  std::int64_t wrong = 0;
  // Mismatches are counted rather than asserted one by one, so a failure gives a single report.
  // Every i up to 12,799,999 is below 2^24, so static_cast<float>(i) is exact.
  for (std::int64_t i = 0; i < node.weights_number; ++i)
    wrong += node.weights[i] != static_cast<float>(i);
  EXPECT_EQ(wrong, 0);
  onnx_reader::Destroy(handle);
}

}  // namespace
