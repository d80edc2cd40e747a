// Each case runs in a process of its own (ctest registers them one by one),
// so handle numbers start from 1 in every case.

#include <gtest/gtest.h>

#include <string>

#include "onnx_reader.h"

namespace {

// Handle numbers come from a counter. Destroying handle 1 does not free its number, so the third
// Create still gets 3. A null out-pointer is refused before any handle is made.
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

// Handle 7 was never created in this process. Each query answers it with an empty text, a zero
// count or READER_INVALID_ARGUMENT.
TEST(ReaderHandles, UnknownHandlesAnswerEmpty) {
  EXPECT_STREQ(onnx_reader::GetErrorText(7), "");
  EXPECT_EQ(onnx_reader::GetNodeCount(7), 0);
  onnx_node node;
  network_info info;
  EXPECT_EQ(onnx_reader::GetNode(7, 0, &node), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::GetNetworkInfo(7, &info), READER_INVALID_ARGUMENT);
  onnx_reader::Destroy(7);  // ignored
}

// Handle 0, null data, a zero size and a handle one past the created one are all refused before
// any text is appended, so the created reader's error text stays empty.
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

// A bad index appends "Wrong node index." to the reader's text each time rather than replacing it.
// With no model loaded the reader has zero nodes, so both -1 and 0 fail.
TEST(ReaderHandles, BadNodeIndexAppendsItsTextAndKeepsTheReaderUsable) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  onnx_node node;
  EXPECT_EQ(onnx_reader::GetNode(handle, -1, &node), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::GetNode(handle, 0, &node), READER_INVALID_ARGUMENT);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "Wrong node index.Wrong node index.");
  EXPECT_EQ(onnx_reader::GetNode(handle, 0, nullptr), READER_INVALID_ARGUMENT);
}

TEST(ReaderHandles, DarkNetChecksArgumentsThenReportsTheNetSectionAsTheInput) {
  std::int32_t handle = 0;
  ASSERT_EQ(onnx_reader::Create(&handle), READER_OK);
  const char cfg[] = "[net]\nwidth=5\nheight=4\nchannels=3\n";
  // sizeof counts the terminating NUL, so the 35-byte array passes 34 bytes of text.
  const std::uint32_t cfg_size = sizeof cfg - 1;
  const char weights[16] = {};  // version 0.0: a 4-byte image count
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, nullptr, cfg_size, weights, 16),
            READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, 0, weights, 16), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, cfg_size, nullptr, 16), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, cfg_size, weights, 0), READER_INVALID_ARGUMENT);
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle + 1, cfg, cfg_size, weights, 16),
            READER_INVALID_ARGUMENT);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "");

  // A net section alone yields zero layers but one input, whose channels, height and width come
  // from the section.
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, cfg_size, weights, 16), READER_OK);
  EXPECT_EQ(onnx_reader::GetNodeCount(handle), 0);
  network_info info{};
  // input_count is preset to 9 so the check shows GetNetworkInfo overwrites it with 1.
  info.input_count = 9;
  ASSERT_EQ(onnx_reader::GetNetworkInfo(handle, &info), READER_OK);
  EXPECT_EQ(info.input_count, 1);
  EXPECT_EQ(info.inputs[0].channels, 3);
  EXPECT_EQ(info.inputs[0].height, 4);
  EXPECT_EQ(info.inputs[0].width, 5);
  onnx_node node;
  EXPECT_EQ(onnx_reader::GetNode(handle, 0, &node), READER_INVALID_ARGUMENT);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle), "Wrong node index.");

  // Eight weight bytes are short of the 16-byte header, so the load fails with READER_MODEL_ERROR.
  // Its texts are appended after the node-index text left by the earlier failure.
  EXPECT_EQ(onnx_reader::LoadDarkNet(handle, cfg, cfg_size, weights, 8), READER_MODEL_ERROR);
  EXPECT_STREQ(onnx_reader::GetErrorText(handle),
               "Wrong node index.ERROR: Failed to Read the DarkNet Weights File.Unable To Load "
               "DarkNet Weights. (the whole model: a weights file starts with a header of 16 or 20 "
               "bytes (version, then the images seen), and this one holds 8)");
}

}  // namespace
