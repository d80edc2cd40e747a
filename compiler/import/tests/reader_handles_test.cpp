// Each case runs in a process of its own (ctest registers them one by one),
// so handle numbers start from 1 in every case.

#include <gtest/gtest.h>

#include <string>

#include "onnx_reader.h"

namespace {

TEST(ReaderHandles, CountFromOneAndAreNeverReused) {
  std::int32_t first = 0, second = 0, third = 0;
  ASSERT_EQ(onnx_reader::Create(&first), READER_OK);
  ASSERT_EQ(onnx_reader::Create(&second), READER_OK);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  onnx_reader::Destroy(first);
  ASSERT_EQ(onnx_reader::Create(&third), READER_OK);
  EXPECT_EQ(third, 3);
  EXPECT_EQ(onnx_reader::Create(nullptr), READER_INVALID_ARGUMENT);
}

TEST(ReaderHandles, UnknownHandlesAnswerEmpty) {
  EXPECT_STREQ(onnx_reader::GetErrorText(7), "");
  EXPECT_EQ(onnx_reader::GetNodeCount(7), 0);
  onnx_node node;
  network_info info;
  EXPECT_EQ(onnx_reader::GetNode(7, 0, &node), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::GetNetworkInfo(7, &info), READER_INVALID_ARGUMENT);
  onnx_reader::Destroy(7);  // ignored
}

TEST(ReaderHandles, LoadRefusesBadArgumentsWithoutTouchingTheReader) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  const char byte = 0;
  EXPECT_EQ(onnx_reader::LoadEx(0, &byte, 1), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadEx(handle, nullptr, 1), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadEx(handle, &byte, 0), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadEx(handle + 1, &byte, 1), READER_INVALID_ARGUMENT);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "");
}

TEST(ReaderHandles, BadNodeIndexAppendsItsTextAndKeepsTheReaderUsable) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  onnx_node node;
  EXPECT_EQ(onnx_reader::GetNode(handle, -1, &node), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::GetNode(handle, 0, &node), READER_INVALID_ARGUMENT);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "Wrong node index.Wrong node index.");
  EXPECT_EQ(onnx_reader::GetNode(handle, 0, nullptr), READER_INVALID_ARGUMENT);
}

TEST(ReaderHandles, DarkNetChecksArgumentsThenSaysItIsNotAvailable) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  const char cfg[] = "[net]";
  const char weights[4] = {};
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, nullptr, 5, weights, 4), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, 0, weights, 4), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, 5, nullptr, 4), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, 5, weights, 0), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle + 1, cfg, 5, weights, 4), READER_INVALID_ARGUMENT);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "");
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, 5, weights, 4), READER_MODEL_ERROR);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "ERROR: DarkNet import is not available.");
}

}  // namespace
