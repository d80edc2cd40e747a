/*
 * Checks that a default-constructed onnx_node is a byte template. Every aligned 4-byte word is
 * zero except four float fields at fixed offsets, and those are compared bit for bit.
 */
#include "onnx_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// memcpy reads the word without any alignment or aliasing assumption. The byte offset must leave
// four bytes inside the node.
std::uint32_t WordAt(const onnx_node& node, std::size_t byte) {
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const std::uint8_t*>(&node) + byte, sizeof word);
  return word;
}

TEST(OnnxNode, TemplateIsZeroExceptFourFloats) {
  const onnx_node node;
  EXPECT_EQ(WordAt(node, 604), 0x3C23D70Au);  // activation_alpha 0.01
  EXPECT_EQ(WordAt(node, 640), 0x3727C5ACu);  // bn_epsilon 0.00001
  EXPECT_EQ(WordAt(node, 960), 0xFF7FFFFFu);  // clip_min -FLT_MAX
  EXPECT_EQ(WordAt(node, 964), 0x7F7FFFFFu);  // clip_max +FLT_MAX
  for (std::size_t byte = 0; byte < sizeof node; byte += 4) {
    if (byte == 604 || byte == 640 || byte == 960 || byte == 964) continue;
    EXPECT_EQ(WordAt(node, byte), 0u) << "byte " << byte;
  }
}

}  // namespace
