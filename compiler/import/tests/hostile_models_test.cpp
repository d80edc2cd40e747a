// Hand-made malformed and hostile models (make_hostile_models.py): each is
// refused with the reader's load error and a message that says what is
// wrong and where, before onnx's checker or shape inference can crash on it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "onnx_class.h"

namespace {

constexpr char kLoadError[] = "Error in onnx_class Load().";

TEST(HostileModels, AreRefusedWithTheReadersLoadErrorAndATextNamingTheFault) {
  const struct {
    const char* model;
    std::string message;
  } cases[] = {
      // Data whose length is no whole number of elements once overran a
      // heap buffer inside shape inference.
      {"reshape_shape_raw12",
       "Tensor 'shape' holds 12 bytes of raw data; its dims and type need 16."},
      {"constant_shape_raw12", "Tensor 'k' holds 12 bytes of raw data; its dims and type need 16."},
      {"slice_starts_raw12",
       "Tensor 'starts' holds 12 bytes of raw data; its dims and type need 16."},
      {"resize_scales_raw12",
       "Tensor 'scales' holds 12 bytes of raw data; its dims and type need 16."},
      {"sparse_indices_raw12",
       "Tensor 's_indices' holds 12 bytes of raw data; its dims and type need 16."},
      {"conv_weights_5_values", "Tensor 'w' holds 5 values; its dims need 108."},
      {"conv_weights_negative_dim",
       "Tensor 'w' has dimension -4; dimensions run from 0 to 2147483647."},
      // A zero stride once divided by zero inside shape inference.
      {"conv_stride0", " (node '', Conv, index 0: strides value 0 is outside 1 to 65536)"},
      {"convtranspose_stride0",
       " (node '', ConvTranspose, index 0: strides value 0 is outside 1 to 65536)"},
      {"maxpool_stride0", " (node '', MaxPool, index 0: strides value 0 is outside 1 to 65536)"},
      {"averagepool_stride_negative",
       " (node '', AveragePool, index 0: strides value -2 is outside 1 to 65536)"},
      {"lppool_stride0", " (node '', LpPool, index 0: strides value 0 is outside 1 to 65536)"},
      {"maxpool_kernel0",
       " (node '', MaxPool, index 0: kernel_shape value 0 is outside 1 to 65536)"},
      {"conv_dilation0", " (node '', Conv, index 0: dilations value 0 is outside 1 to 65536)"},
      {"conv_pads_negative", " (node '', Conv, index 0: pads value -1 is outside 0 to 65536)"},
      {"conv_pads_huge",
       " (node '', Conv, index 0: pads value 1099511627776 is outside 0 to 65536)"},
      {"conv_group0", " (node '', Conv, index 0: group value 0 is outside 1 to 65536)"},
      // A node of a nested graph has no place in the main graph to name.
      {"if_branch_conv_stride0", "Conv node writing 'y': strides value 0 is outside 1 to 65536."},
      {"if_branch_add_broadcast_mismatch",
       "(op_type:Add): [ShapeInferenceError] Incompatible dimensions"},
      // Nodes onnx's full check refuses.
      {"flatten_axis99",
       " (node '', Flatten, index 0: [ShapeInferenceError] Invalid value(99) for attribute "
       "'axis')"},
      {"add_broadcast_mismatch",
       " (node '', Add, index 0: [ShapeInferenceError] Incompatible dimensions)"},
      {"transpose_perm_short",
       " (node '', Transpose, index 0: perm has 3 axes for an input of rank 4)"},
      {"transpose_perm_repeated",
       " (node '', Transpose, index 0: perm is no permutation of the axes 0 to 3)"},
      {"slice_axes_repeated",
       " (node '', Slice, index 0: [ShapeInferenceError] 'axes' has duplicates)"},
      {"reshape_two_minus_one",
       " (node '', Reshape, index 0: [ShapeInferenceError] Target shape may not have multiple -1 "
       "dimensions)"},
      {"maxpool_auto_pad_junk",
       " (node '', MaxPool, index 0: auto_pad 'JUNK' is none of NOTSET, SAME_UPPER, SAME_LOWER, "
       "VALID)"},
      {"output_missing", "Graph output 'z' is no graph input, initializer or node output."},
      {"input_dim_2pow32_plus3",
       "Dimension 3 of 'x' is 4294967299; dimensions run from 0 to 2147483647."},
      // onnx's checker names a node by name and operator: two alike keep
      // its text; a branch's fault is the If's.
      {"relu_two_operands_twice",
       "Node () has input size 2 not in range [min=1, max=1].\n\n==> Context: Bad node spec for "
       "node. Name:  OpType: Relu"},
      {"if_branch_relu_two_operands",
       " (node 'choose', If, index 0: Node (act) has input size 2 not in range [min=1, max=1])"},
      // Named here, not by the checker's word on node order.
      {"conv_weights_missing",
       " (node 'conv1', Conv, index 0: it reads 'w', which is no graph input, initializer or node "
       "output)"},
  };
  for (const auto& c : cases) {
    std::ifstream file(std::string(KOVA_HOSTILE_MODELS_DIR) + "/" + c.model + ".onnx",
                       std::ios::binary);
    ASSERT_TRUE(file) << c.model;
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    onnx_class reader;
    EXPECT_EQ(reader.LoadEx(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
              READER_MODEL_ERROR)
        << c.model;
    EXPECT_EQ(reader.message_text(), kLoadError + c.message) << c.model;
    EXPECT_EQ(reader.GetNodeCount(), 0) << c.model;
  }
}

}  // namespace
