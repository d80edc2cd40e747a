// Whole ONNX models made with onnx.helper (make_import_models.py) through
// the complete import: records, links, weights and refusals.

#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "onnx_class.h"
#include "refusal_text.h"

namespace {

// The reader's warnings for a model of IR version 7 and opset 11, run together with no separator.
// The tests expect this exact text as a whole message when such a model imports cleanly, and as
// the start of a refusal's message when it does not.
constexpr char kModernWarnings[] =
    "Warning: Model ONNX IR Version is 7. Supported ONNX IR Version 6."
    "Warning: Model ONNX Opset Version is 11. Supported ONNX Opset Version 7.";

// Joins the fixture directory, given as the KOVA_IMPORT_MODELS_DIR definition, with a file name.
// Both the .onnx models and the raw float32 reference arrays are read through it.
std::string FixturePath(const std::string& name) {
  return std::string(KOVA_IMPORT_MODELS_DIR) + "/" + name;
}

// One finished import: the reader that did it, its LoadEx result, a copy of every record it made,
// and its network description.
struct loaded_model {
  // The reader lives on the heap, so returning or moving a loaded_model leaves the onnx_class
  // where it is. The weight pointers copied into the records point into that reader's parsed
  // model, so they stay valid as long as the reader lives.
  std::unique_ptr<onnx_class> reader = std::make_unique<onnx_class>();
  // Stays -1 only if LoadEx never runs. The tests expect 0 for an import and 1 or 2 for a refusal.
  std::int32_t result = -1;
  std::vector<onnx_node> nodes;
  // Value-initialised so that the fields are zero even if GetNetworkInfo leaves some of them
  // unset.
  network_info info{};
};

// Loads one fixture by its base name. The records and the network description are collected
// whatever LoadEx returned, so refusal tests can use the same helper.
loaded_model Load(const std::string& name) {
  // A fixture that cannot be opened is not asserted here. It reaches LoadEx as zero bytes and
  // shows up only through the result each test checks.
  std::ifstream file(FixturePath(name + ".onnx"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  loaded_model model;
  model.result = model.reader->LoadEx(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // Copies the records in index order, so nodes[i] is the record with index i. The other tests
  // rely on this when they compare indices in sources, inputs and outputs.
  for (std::int32_t i = 0; i < model.reader->GetNodeCount(); ++i) {
    // emplace_back default-constructs a record, and GetNode fills it in place.
    model.reader->GetNode(i, &model.nodes.emplace_back());
  }
  // Called after every load, even a refused one, so info always holds whatever the reader reports.
  model.reader->GetNetworkInfo(&model.info);
  return model;
}

// The record kinds in index order. Most tests state which layers an import made by comparing this
// list.
std::vector<std::int32_t> Types(const loaded_model& model) {
  std::vector<std::int32_t> types;
  for (const onnx_node& node : model.nodes) types.push_back(node.type);
  return types;
}

// Every operand the record reads. A non-negative entry is a record index. A negative entry is a
// network input by its ordinal, written as a ones' complement: ~0 (-1) is the first declared input
// and ~1 (-2) the second, as the input-order test shows.
std::vector<std::int32_t> Sources(const onnx_node& node) {
  return {node.sources, node.sources + node.sources_number};
}

// Only the operands that come from other records. For a layer reading record 0 and network input
// 1, this gives {0} while Sources gives {0, ~1}.
std::vector<std::int32_t> Inputs(const onnx_node& node) {
  return {node.inputs, node.inputs + node.inputs_number};
}

// Each case gives the exact result code and the whole message text. The message is matched with
// IsRefusal from refusal_text.h rather than compared byte for byte.
TEST(ImportModels, RefusalsGiveTheWholeMessageAndResult) {
  const struct {
    const char* model;
    std::int32_t result;
    std::string message;
  } cases[] = {
      // Refused before shape inference reads the kernel axes the input lacks.
      {"conv_input_rank3", 2, "ERROR: Unsupported model layer Conv. LoadEx() error. "},
      {"abs_conv_input_rank3", 2, "ERROR: Unsupported model layer Conv. LoadEx() error. "},
      {"deconv_input_rank3", 2, "ERROR: Unsupported model layer ConvTranspose. LoadEx() error. "},
      {"tanh", 2,
       "ERROR: Unsupported model layer Tanh.Unable to get Node Params. Unable to calculate tensor dims. LoadEx() error. "},
      {"lrn", 1,
       "ERROR: Unsupported model layer LRN.Unable to get Node Params. Unable to calculate tensor dims. LoadEx() error. "},
      {"dilation2", 1,
       "ERROR: Unsupported dilation in conv layer. Unable to get Node Params. Unable to calculate tensor dims. LoadEx() error. "},
      // The refusal replaces the version warnings before it.
      {"resize_cubic", 1,
       "ERROR: Unsupported interpolation mode in Resize layer. Unable to get Node Params. Unable to calculate tensor "
       "dims. LoadEx() error. "},
      {"reducemean_axis1", 1, "Unable to calculate local nodes. LoadEx() error. "},
      {"pad_top1_left3", 1,
       "ERROR: Unsupported pad in conv layer. Node validation error. Unable to validate nodes. LoadEx() error. "},
      {"fanout33", 1,
       "ERROR: Too many input or outputs nodes in graph.Unable to calculate tensor dims. LoadEx() error. "},
      {"inputs33", 1,
       "ERROR: Too many input or outputs nodes in graph.Unable to calculate tensor dims. LoadEx() error. "},
      {"transpose_matmul", 2,
       "ERROR: Unsupported weights source in MatMul layer.Unable to get Node Params. Unable to calculate tensor dims. "
       "LoadEx() error. "},
      {"transpose_rank6", 2,
       "ERROR: Unsupported model layer Transpose.Unable to get Node Params. Unable to calculate tensor dims. LoadEx() error. "},
      {"conv_bn_unequal", 2,
       "ERROR: Mismatch in tensor dimentions.Unable to calculate weights. LoadEx() error. "},
      {"pad_value_input_conv", 2,
       "ERROR: Unsupported model layer Pad.Unable to get Node Params. Unable to calculate tensor dims. LoadEx() error. "},
      {"resize_scales_and_sizes", 2,
       std::string(kModernWarnings) +
           "ERROR: Tensor data is empty.ERROR: In Resize one of scales and sizes MUST be specified and it is an error if "
           "both are specified.Unable to calculate weights. LoadEx() error. "},
      {"lstm_uneven_lengths", 1,
       "ERROR: LSTM node sequence_Lens are not all equal.Unable to calculate weights. LoadEx() error. "},
      {"pad_reflect", 2,
       "ERROR: Unsupported model layer Pad.Unable to get Node Params. Unable to calculate tensor dims. LoadEx() error. "},
      // No layer before it takes the activation.
      {"global_average_relu", 2,
       "ERROR: Unsupported model layer Relu.Unable to validate nodes. LoadEx() error. "},
      // A dense layer's vector is one pixel of channels: vectors join only end to end.
      {"gemm_vectors_stacked", 2,
       "ERROR: Unsupported model layer Concat.Unable to calculate weights. LoadEx() error. "},
      // Layers after it would read the values before the softmax.
      {"conv_softmax_conv", 2,
       "ERROR: Unsupported model layer Softmax.Unable to validate nodes. LoadEx() error. "},
      {"conv_logsoftmax_maxpool", 2,
       "ERROR: Unsupported model layer LogSoftmax.Unable to validate nodes. LoadEx() error. "},
      // A Reshape whose values a Transpose of the batch axis would have to move.
      {"conv_reshape_transpose_batch_conv", 2,
       "ERROR: Unsupported model layer Reshape.Unable to validate nodes. LoadEx() error. "},
      // Only a 2x2 kernel of stride 2 becomes layers the compilers know.
      {"deconv_3x3_stride2", 2,
       "ConvTranspose3x3  does not  supported yet.decomposeConvTranspose error. Unable to compose ConvTranspose node. "
       "LoadEx() error. "},
      {"deconv_4x4_stride2", 2,
       "decomposeConvTranspose error. Unable to compose ConvTranspose node. LoadEx() error. "},
  };
  // Each fixture gets a fresh reader, so a message from one refusal cannot carry over into the
  // next. Every failure names its model.
  for (const auto& c : cases) {
    const loaded_model model = Load(c.model);
    EXPECT_EQ(model.result, c.result) << c.model;
    EXPECT_TRUE(IsRefusal(model.reader->message_text(), c.message)) << c.model;
  }
}

// An 8 x 8 x 3 input through a 3 x 3 kernel at stride 2 gives a width of 4. Because the
// convolution writes the graph output 'y' itself, the record is both the network's output and a
// graph output.
TEST(ImportModels, ConvRecordCarriesGeometryAndParameters) {
  const loaded_model model = Load("conv_strided");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(model.nodes.size(), 1u);
  const onnx_node& conv = model.nodes[0];
  EXPECT_EQ(conv.type, CONV);
  EXPECT_EQ(conv.index, 0);
  EXPECT_EQ(conv.keep, 1);
  EXPECT_EQ(conv.input_width, 8);
  EXPECT_EQ(conv.input_height, 8);
  EXPECT_EQ(conv.input_channels, 3);
  EXPECT_EQ(conv.output_width, 4);
  EXPECT_EQ(conv.output_channels, 4);
  EXPECT_EQ(conv.kernel_width, 3);
  EXPECT_EQ(conv.stride_height, 2);
  EXPECT_EQ(conv.pad_top, 1);
  EXPECT_EQ(conv.pad_left, 1);
  EXPECT_EQ(conv.pad_end, 0);
  EXPECT_EQ(conv.group, 1);
  EXPECT_EQ(conv.is_output, 1);
  EXPECT_EQ(conv.is_graph_output, 1);
  EXPECT_EQ(conv.label_dim, 4);
  EXPECT_STREQ(conv.output_name, "y");
}

// The record's weights are not a copy. Their pointer equals the start of the initializer's raw
// bytes in the reader's parsed model, so they are only usable while the reader lives. 108 is 4
// outputs x 3 channels x 3 x 3.
TEST(ImportModels, ConvWeightsPointIntoTheParsedModelAndMatchNumpy) {
  const loaded_model model = Load("conv_strided");
  ASSERT_EQ(model.result, 0);
  const onnx::TensorProto& stored = model.reader->parsed_model().graph().initializer(0);
  const onnx_node& conv = model.nodes[0];
  ASSERT_EQ(conv.weights_number, 108);
  EXPECT_EQ(reinterpret_cast<const char*>(conv.weights), stored.raw_data().data());
  // The reference is the same array saved as raw float32. memcmp compares it bit for bit, so even
  // a sign of zero must match.
  std::ifstream file(FixturePath("conv_weights.f32"), std::ios::binary);
  std::vector<float> numpy_weights(108);
  file.read(reinterpret_cast<char*>(numpy_weights.data()), 108 * sizeof(float));
  ASSERT_TRUE(file);
  EXPECT_EQ(std::memcmp(conv.weights, numpy_weights.data(), 108 * sizeof(float)), 0);
}

// The two fixtures store float16 weights as raw bytes and as int32_data. Both must convert to 1,
// infinity, NaN, and 2^-24, the smallest positive subnormal half. The last value checks that
// subnormals survive the conversion.
TEST(ImportModels, HalfFloatWeightsAreConvertedInBothStorageForms) {
  for (const char* name : {"conv_half_raw", "conv_half_int32"}) {
    const loaded_model model = Load(name);
    ASSERT_EQ(model.result, 0) << name << model.reader->message_text();
    const onnx_node& conv = model.nodes[0];
    ASSERT_EQ(conv.weights_number, 4) << name;
    EXPECT_EQ(conv.weights[0], 1.0f) << name;
    EXPECT_EQ(conv.weights[1], INFINITY) << name;
    // NaN never compares equal to anything, so the value is tested with isnan instead of
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(conv.weights[2])) << name;
    EXPECT_EQ(conv.weights[3], std::ldexp(1.0f, -24)) << name;
  }
}

// The input count and the first input's channels, height and width come from the graph's declared
// inputs. input_224 also lists its weights as graph inputs, yet the expected count is still 1.
TEST(ImportModels, NetworkInfoFollowsTheDeclaredInputs) {
  const struct {
    const char* model;
    std::int32_t count;
    network_input_shape first;
  } cases[] = {
      {"input_224", 1, {3, 224, 224}},  // its weights are listed among the graph inputs too
      {"input_symbolic", 1, {3, 32, 32}},
      {"input_flat", 1, {1, 1, 10}},
  };
  // Each case is loaded and checked on its own. A failure names the model and shows the reader's
  // message.
  for (const auto& c : cases) {
    const loaded_model model = Load(c.model);
    ASSERT_EQ(model.result, 0) << c.model << model.reader->message_text();
    EXPECT_EQ(model.info.input_count, c.count) << c.model;
    EXPECT_EQ(model.info.inputs[0].channels, c.first.channels) << c.model;
    EXPECT_EQ(model.info.inputs[0].height, c.first.height) << c.model;
    EXPECT_EQ(model.info.inputs[0].width, c.first.width) << c.model;
  }
}

// The ordinals follow the order of declaration, not the names. 'a' is declared second, so it is
// ~1, and a - b reads {~1, ~0}.
TEST(ImportModels, NetworkInputOrdinalsFollowGraphOrderNotNames) {
  // Inputs declared b, a; the layer computes a - b.
  const loaded_model model = Load("inputs_b_then_a");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(model.info.input_count, 2);
  ASSERT_EQ(model.nodes.size(), 1u);
  EXPECT_EQ(model.nodes[0].type, SUB);
  // The order of the two sources is the order of Sub's operands, which matters because subtraction
  // is not symmetric.
  EXPECT_EQ(Sources(model.nodes[0]), (std::vector<std::int32_t>{~1, ~0}));
}

// Add(c, c) keeps both operands as separate links. The Add lists record 0 twice, and the Conv
// counts two outputs.
TEST(ImportModels, SameOperandTwiceGivesTwoLinks) {
  const loaded_model model = Load("add_same_twice");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV, ADD}));
  EXPECT_EQ(Inputs(model.nodes[1]), (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(Sources(model.nodes[1]), (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(model.nodes[0].outputs_number, 2);
  EXPECT_EQ(Sources(model.nodes[0]), (std::vector<std::int32_t>{-1}));
}

// The Identity nodes make no records. The Conv still reads network input 0 and gets the 12 weights
// through Identity(w). The Add keeps its second operand as network input ~1.
TEST(ImportModels, IdentityIsSeenThroughWithoutLosingOperands) {
  // Identity(x) and Identity(w) feed the Conv; Add(Identity(conv), Identity(c2)).
  const loaded_model model = Load("identity_seen_through");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV, ADD}));
  EXPECT_EQ(Sources(model.nodes[0]), (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(model.nodes[0].weights_number, 12);
  EXPECT_EQ(Inputs(model.nodes[1]), (std::vector<std::int32_t>{0}));
  // c2 is a network input and not a record, so it appears among the sources but not among the
  // inputs.
  EXPECT_EQ(Sources(model.nodes[1]), (std::vector<std::int32_t>{0, ~1}));
}

// The dropped Reshape passes its own input on, so the Slice reads network input 0 directly. Its
// input sizes of 8 x 8 x 3 are the Reshape's input, not its output.
TEST(ImportModels, DroppedRecordsReadingNetworkInputsHandTheirInputsOn) {
  // Reshape(x) -> Slice: the Slice reads network input 0 with the Reshape's input sizes.
  const loaded_model slice = Load("reshape_slice");
  ASSERT_EQ(slice.result, 0) << slice.reader->message_text();
  ASSERT_EQ(Types(slice), (std::vector<std::int32_t>{SLICE}));
  EXPECT_EQ(Sources(slice.nodes[0]), (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(slice.nodes[0].input_width, 8);
  EXPECT_EQ(slice.nodes[0].input_height, 8);
  EXPECT_EQ(slice.nodes[0].input_channels, 3);
  EXPECT_EQ(slice.nodes[0].slice_start_w, 1);
  EXPECT_EQ(slice.nodes[0].slice_end_w, 5);

  // Add(y0, Reshape(x)) keeps both operands, in order.
  const loaded_model add = Load("add_of_reshaped_input");
  // The reshaped operand becomes network input ~1 in second place, so the Add keeps the order y0,
  // x.
  ASSERT_EQ(add.result, 0) << add.reader->message_text();
  ASSERT_EQ(Types(add), (std::vector<std::int32_t>{ADD}));
  EXPECT_EQ(Sources(add.nodes[0]), (std::vector<std::int32_t>{~0, ~1}));
}

// The Constant node makes no record. The Conv takes its 12 weights from the Constant's output, and
// the reader's work list holds one entry, the same as the record count.
TEST(ImportModels, ConstantNodeMakesNoRecord) {
  const loaded_model model = Load("constant_then_conv");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV}));
  EXPECT_EQ(model.reader->work_list().size(), 1u);
  EXPECT_EQ(model.nodes[0].weights_number, 12);
  EXPECT_EQ(Sources(model.nodes[0]), (std::vector<std::int32_t>{-1}));
}

// The Relu makes no record. The Conv takes the Relu's activation and also its output name 'r', so
// the MaxPool's link to 'r' lands on record 0. Only the MaxPool, which ends the network, gets a
// nonzero label_dim.
TEST(ImportModels, ReluFoldsIntoConvAndMaxPoolReadsTheConv) {
  const loaded_model model = Load("conv_relu_maxpool");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV, MAXPOOL}));
  EXPECT_EQ(model.nodes[0].activation, static_cast<std::int32_t>(activation_type::RELU));
  EXPECT_STREQ(model.nodes[0].output_name, "r");
  EXPECT_EQ(Inputs(model.nodes[1]), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(model.nodes[0].label_dim, 0);
  EXPECT_EQ(model.nodes[1].label_dim, 4);
}

// The Softmax makes no record. The Conv becomes the network's output, and the message must say
// that the Softmax is left to the host.
TEST(ImportModels, FinalSoftmaxIsLeftToTheHost) {
  const loaded_model model = Load("conv_softmax");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV}));
  EXPECT_EQ(model.nodes[0].is_output, 1);
  // Said where the version warnings are, so the numbers' difference from
  // another runtime's has its reason.
  EXPECT_NE(model.reader->message_text().find(
                "Warning: Softmax (node '', Softmax, index 1) ends the network and is left to "
                "the host: the results are its input."),
            std::string::npos)
      << model.reader->message_text();
}

// The padding is folded into the Conv whether it comes as a Pad attribute or as a Pad input
// tensor. The Conv keeps the unpadded 8-wide input and reads network input 0 directly.
TEST(ImportModels, PadFoldsIntoTheConvWhetherAttributeOrInput) {
  for (const char* name : {"pad_conv", "pad_input_conv"}) {
    const loaded_model model = Load(name);
    ASSERT_EQ(model.result, 0) << name << model.reader->message_text();
    ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV})) << name;
    const onnx_node& conv = model.nodes[0];
    EXPECT_EQ(conv.pad_top, 1) << name;
    EXPECT_EQ(conv.pad_left, 1) << name;
    EXPECT_EQ(conv.input_width, 8) << name;
    EXPECT_EQ(Sources(conv), (std::vector<std::int32_t>{-1})) << name;
  }
}

// Clip bounds of 0 and 6 become RELU6 whether they arrive as inputs, as attributes or from
// Constant nodes.
TEST(ImportModels, ClipZeroSixBecomesRelu6WhereverItsBoundsComeFrom) {
  for (const char* name : {"conv_clip6", "conv_clip6_attributes", "conv_clip6_constants"}) {
    const loaded_model model = Load(name);
    ASSERT_EQ(model.result, 0) << name << model.reader->message_text();
    ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV})) << name;
    EXPECT_EQ(model.nodes[0].activation, static_cast<std::int32_t>(activation_type::RELU6)) << name;
  }
  // Bounds of 0 and 5 match no activation, so the Clip stays as its own record with its bounds,
  // and the Conv gets no activation.
  const loaded_model five = Load("conv_clip5");
  ASSERT_EQ(five.result, 0);
  ASSERT_EQ(Types(five), (std::vector<std::int32_t>{CONV, CLIP}));
  EXPECT_EQ(five.nodes[0].activation, 0);
  EXPECT_EQ(five.nodes[1].clip_min, 0.0f);
  EXPECT_EQ(five.nodes[1].clip_max, 5.0f);
}

// The Flatten makes no record. The Dense keeps the Conv's 2 x 2 x 4 map as its input size, and 80
// weights are 16 inputs x 5 outputs.
TEST(ImportModels, FlattenBeforeGemmLeavesADenseSizedByItsProducer) {
  const loaded_model model = Load("conv_flatten_gemm");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV, DENSE}));
  const onnx_node& dense = model.nodes[1];
  EXPECT_EQ(dense.input_width, 2);
  EXPECT_EQ(dense.input_height, 2);
  EXPECT_EQ(dense.input_channels, 4);
  EXPECT_EQ(dense.output_channels, 5);
  EXPECT_EQ(dense.transpose_weights, 0);
  EXPECT_EQ(dense.weights_number, 80);
  EXPECT_EQ(dense.bias_present, 1);
  EXPECT_EQ(dense.bias_number, 5);

  // Here the Flatten reads a network input, and the Dense reads that input directly with the sizes
  // it had before the Flatten.
  const loaded_model first = Load("flatten_gemm");
  ASSERT_EQ(first.result, 0);
  ASSERT_EQ(Types(first), (std::vector<std::int32_t>{DENSE}));
  EXPECT_EQ(first.nodes[0].input_width, 2);
  EXPECT_EQ(first.nodes[0].input_channels, 4);
  EXPECT_EQ(Sources(first.nodes[0]), (std::vector<std::int32_t>{-1}));
}

// Each layer after the Gemm sees its 5 values as a single pixel of 5 channels, not as a row.
TEST(ImportModels, LayersAfterADenseLayerLieAsItsVectorAndJoinItByChannels) {
  const loaded_model model = Load("gemm_abs_concat");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{DENSE, ABS, SCALE, CONCAT}));
  for (const onnx_node* record : {&model.nodes[1], &model.nodes[2]}) {
    EXPECT_EQ(record->input_channels, 5) << record->type;
    EXPECT_EQ(record->input_height, 1) << record->type;
    EXPECT_EQ(record->input_width, 1) << record->type;
    EXPECT_EQ(record->output_channels, 5) << record->type;
    EXPECT_EQ(record->output_height, 1) << record->type;
    EXPECT_EQ(record->output_width, 1) << record->type;
  }
  // The scalar spreads over the vector's channels.
  EXPECT_EQ(model.nodes[2].weights_number, 5);
  // Its ONNX shape is a row of five: read as a map it would join columns.
  EXPECT_EQ(model.nodes[3].axis, 0);
}

// The Abs reads the network input that the folded Flatten would have flattened. It keeps the 4 x 2
// x 2 map, and the second Dense is sized by that map.
TEST(ImportModels, LayersReadingAFlattenFoldedIntoADenseLayerLieAsTheMapBeforeIt) {
  const loaded_model model = Load("flatten_gemm_beside_abs_gemm");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{DENSE, ABS, DENSE}));
  const onnx_node &abs = model.nodes[1], &dense = model.nodes[2];
  EXPECT_EQ(Sources(abs), (std::vector<std::int32_t>{-1}));
  EXPECT_EQ(abs.output_channels, 4);
  EXPECT_EQ(abs.output_height, 2);
  EXPECT_EQ(abs.output_width, 2);
  EXPECT_EQ(dense.input_channels, 4);
  EXPECT_EQ(dense.input_height, 2);
  EXPECT_EQ(dense.input_width, 2);
}

// A scalar times a network input becomes a SCALE with one weight per input channel. A 2-D input
// counts as 1 channel and a 3-D input as 3.
TEST(ImportModels, AScalarTimesANetworkInputSpreadsOverItsChannels) {
  for (const auto& [name, channels] :
       {std::pair{"mul_scalar_2d", 1}, std::pair{"mul_scalar_3d", 3}}) {
    const loaded_model model = Load(name);
    ASSERT_EQ(model.result, 0) << name << model.reader->message_text();
    ASSERT_EQ(Types(model), (std::vector<std::int32_t>{SCALE})) << name;
    EXPECT_EQ(model.nodes[0].weights_number, channels) << name;
    EXPECT_EQ(model.nodes[0].input_channels, channels) << name;
  }
}

// The Conv feeds two readers: record 1, which starts the Reshape's run, and record 4, the Sigmoid.
// The records in between are called 'dummy' and are not graph outputs. Only the last Transpose
// takes the name 'r'.
TEST(ImportModels, FinalReshapeRunsBetweenTransposesToAndFromChannelMajorOrder) {
  const loaded_model model = Load("conv_reshape_beside_sigmoid");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model),
            (std::vector<std::int32_t>{CONV, TRANSPOSE, RESHAPE, TRANSPOSE, SIGMOID}));
  const onnx_node &conv = model.nodes[0], &into = model.nodes[1], &reshape = model.nodes[2],
                  &back = model.nodes[3], &sigmoid = model.nodes[4];
  EXPECT_EQ(std::vector<std::int32_t>(conv.outputs, conv.outputs + conv.outputs_number),
            (std::vector<std::int32_t>{1, 4}));
  // Channels 4, rows 2, columns 2 become rows 4, columns 2, channels 2 ...
  EXPECT_EQ(std::vector<std::int32_t>(into.transpose_perm, into.transpose_perm + 3),
            (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(Sources(into), (std::vector<std::int32_t>{0}));
  EXPECT_STREQ(into.output_name, "dummy");
  EXPECT_EQ(into.is_graph_output, 0);
  // ... so that the values lie in channel-major order for the reshape into
  // rows 2, columns 8, channels 1 ...
  EXPECT_EQ(Sources(reshape), (std::vector<std::int32_t>{1}));
  EXPECT_EQ(std::vector<std::int32_t>(reshape.shape, reshape.shape + reshape.shape_number),
            (std::vector<std::int32_t>{1, 2, 8}));
  // ... and back into channels 2, rows 8, columns 1.
  EXPECT_EQ(Sources(back), (std::vector<std::int32_t>{2}));
  // {1, 2, 0} is the inverse of {2, 0, 1}: composing them gives the order 0, 1, 2, so the values
  // are returned to the layout the records use.
  EXPECT_EQ(std::vector<std::int32_t>(back.transpose_perm, back.transpose_perm + 3),
            (std::vector<std::int32_t>{1, 2, 0}));
  EXPECT_EQ(back.output_channels, 2);
  EXPECT_EQ(back.output_height, 8);
  EXPECT_EQ(back.output_width, 1);
  EXPECT_STREQ(back.output_name, "r");
  EXPECT_EQ(back.is_graph_output, 1);
  // The final Transpose ends the network, so it has no readers, while the Sigmoid at index 4 still
  // reads the Conv directly.
  EXPECT_EQ(back.outputs_number, 0);
  EXPECT_EQ(sigmoid.index, 4);
  EXPECT_EQ(Sources(sigmoid), (std::vector<std::int32_t>{0}));
}

// The target shape of a RESHAPE record, for the tests below.
std::vector<std::int32_t> Shape(const onnx_node& node) {
  return {node.shape, node.shape + node.shape_number};
}

// The axis order of a TRANSPOSE record, for the tests below.
std::vector<std::int32_t> Permutation(const onnx_node& node) {
  return {node.transpose_perm, node.transpose_perm + node.transpose_perm_number};
}

// Same pattern as the final Reshape, but inside the network. The last Transpose takes the name 'r'
// and hands its output to the second Conv as record 4, so it is not the network's output.
TEST(ImportModels, ReshapesInsideTheNetworkHandTheirReadersOnnxOrder) {
  // 4 channels of 2 x 2 read as 2 channels of 4 x 2: into channel-major
  // order, reshaped, and back, with the second convolution reading the last.
  const loaded_model regroup = Load("conv_reshape_regroup_conv");
  ASSERT_EQ(regroup.result, 0) << regroup.reader->message_text();
  ASSERT_EQ(Types(regroup), (std::vector<std::int32_t>{CONV, TRANSPOSE, RESHAPE, TRANSPOSE, CONV}));
  // The first Conv reads a network input, so its inputs list is empty even though its sources are
  // not.
  EXPECT_EQ(Inputs(regroup.nodes[0]).size(), 0u);
  EXPECT_EQ(std::vector<std::int32_t>(regroup.nodes[0].outputs, regroup.nodes[0].outputs + 1),
            (std::vector<std::int32_t>{1}));
  EXPECT_EQ(Permutation(regroup.nodes[1]), (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(Shape(regroup.nodes[2]), (std::vector<std::int32_t>{2, 2, 4}));
  EXPECT_EQ(Permutation(regroup.nodes[3]), (std::vector<std::int32_t>{1, 2, 0}));
  EXPECT_EQ(regroup.nodes[3].outputs_number, 1);
  EXPECT_EQ(regroup.nodes[3].outputs[0], 4);
  EXPECT_STREQ(regroup.nodes[3].output_name, "r");
  EXPECT_EQ(regroup.nodes[3].is_output, 0);
  EXPECT_EQ(Inputs(regroup.nodes[4]), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(Sources(regroup.nodes[4]), (std::vector<std::int32_t>{3}));

  // With the channels kept, the values already lie in order: the reshape
  // alone gives them their rows and columns.
  const loaded_model rows = Load("conv_reshape_rows_conv");
  ASSERT_EQ(rows.result, 0) << rows.reader->message_text();
  ASSERT_EQ(Types(rows), (std::vector<std::int32_t>{CONV, RESHAPE, CONV}));
  EXPECT_EQ(Shape(rows.nodes[1]), (std::vector<std::int32_t>{4, 1, 4}));
  EXPECT_EQ(Sources(rows.nodes[2]), (std::vector<std::int32_t>{1}));

  // Unit dims and a dense reader need no records.
  const loaded_model unit = Load("conv_reshape_unit_dims_conv");
  ASSERT_EQ(unit.result, 0) << unit.reader->message_text();
  ASSERT_EQ(Types(unit), (std::vector<std::int32_t>{CONV, CONV}));
  EXPECT_EQ(Sources(unit.nodes[1]), (std::vector<std::int32_t>{0}));
  const loaded_model dense = Load("conv_reshape_gemm");
  ASSERT_EQ(dense.result, 0) << dense.reader->message_text();
  ASSERT_EQ(Types(dense), (std::vector<std::int32_t>{CONV, DENSE}));
  EXPECT_EQ(dense.nodes[1].input_channels, 4);
  EXPECT_EQ(dense.nodes[1].input_height, 2);

  // A Transpose reading it is kept too, sized by its permutation.
  const loaded_model transposed = Load("conv_reshape_transpose_conv");
  ASSERT_EQ(transposed.result, 0) << transposed.reader->message_text();
  ASSERT_EQ(Types(transposed),
            (std::vector<std::int32_t>{CONV, TRANSPOSE, RESHAPE, TRANSPOSE, TRANSPOSE, CONV}));
  const onnx_node& swap = transposed.nodes[4];
  EXPECT_EQ(Permutation(swap), (std::vector<std::int32_t>{0, 2, 1}));
  EXPECT_EQ(
      std::vector<std::int32_t>({swap.output_channels, swap.output_height, swap.output_width}),
      (std::vector<std::int32_t>{2, 2, 4}));
  EXPECT_EQ(Sources(swap), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(Sources(transposed.nodes[5]), (std::vector<std::int32_t>{4}));

  // A full constant after the Reshape stays the Add's own operand.
  const loaded_model add = Load("conv_reshape_add_full");
  ASSERT_EQ(add.result, 0) << add.reader->message_text();
  ASSERT_EQ(Types(add), (std::vector<std::int32_t>{CONV, TRANSPOSE, RESHAPE, TRANSPOSE, ADD}));
  EXPECT_EQ(add.nodes[0].bias_number, 0);
  EXPECT_EQ(add.nodes[4].weights_number, 16);
}

// The four records form a straight chain, each reading the one before. The permutation {2, 1, 0}
// swaps each pixel's group axis with its within-group axis.
TEST(ImportModels, ChannelShuffleTransposesEachPixelsChannelGroups) {
  // Two groups of two channels over 2 x 2 pixels: each pixel a row of two
  // columns of two channels, columns and channels swapped, pixels again.
  const loaded_model model = Load("conv_channel_shuffle");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV, RESHAPE, TRANSPOSE, RESHAPE, CONV}));
  EXPECT_EQ(Shape(model.nodes[1]), (std::vector<std::int32_t>{2, 4, 2}));
  EXPECT_EQ(Permutation(model.nodes[2]), (std::vector<std::int32_t>{2, 1, 0}));
  EXPECT_EQ(Shape(model.nodes[3]), (std::vector<std::int32_t>{4, 2, 2}));
  for (std::int32_t k = 1; k < 5; ++k)
    EXPECT_EQ(Sources(model.nodes[k]), (std::vector<std::int32_t>{k - 1}));
}

// BatchNormalization and LeakyRelu make no records. The Conv carries the four BN arrays unfolded,
// with epsilon and alpha kept as given, and takes the output name 'y'.
TEST(ImportModels, BatchNormAndLeakyReluFoldIntoTheConv) {
  const loaded_model model = Load("conv_bn_leaky");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV}));
  const onnx_node& conv = model.nodes[0];
  EXPECT_EQ(conv.activation, static_cast<std::int32_t>(activation_type::LEAKY_RELU));
  EXPECT_FLOAT_EQ(conv.activation_alpha, 0.2f);
  EXPECT_FLOAT_EQ(conv.bn_epsilon, 0.001f);
  EXPECT_STREQ(conv.output_name, "y");
  ASSERT_EQ(conv.bn_number, 4);
  EXPECT_EQ(conv.bn_scale[1], 2.0f);
  EXPECT_EQ(conv.bn_bias[2], 0.3f);
  EXPECT_EQ(conv.bn_mean[3], 3.0f);
  EXPECT_EQ(conv.bn_variance[0], 1.0f);
}

// The PRelu makes no record. Its four per-channel slopes move to the Conv in channel order.
TEST(ImportModels, PReluFoldsIntoTheConvWithItsSlopes) {
  const loaded_model model = Load("conv_prelu");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV}));
  const onnx_node& conv = model.nodes[0];
  EXPECT_EQ(conv.activation, static_cast<std::int32_t>(activation_type::PRELU));
  ASSERT_EQ(conv.prelu_slope_number, 4);
  EXPECT_EQ(std::vector<float>(conv.prelu_slope, conv.prelu_slope + 4),
            (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_STREQ(conv.output_name, "y");
}

// A host program (the GUI) may switch the C locale to one that writes a
// decimal comma; attribute values must reach the records unchanged.
TEST(ImportModels, FloatAttributesIgnoreADecimalCommaLocale) {
  // The directory name includes the process id, so concurrent runs do not share or remove each
  // other's locale.
  const std::filesystem::path locales =
      std::filesystem::temp_directory_path() / ("kova_import_locale_" + std::to_string(::getpid()));
  std::filesystem::create_directories(locales);
  // Builds a de_DE UTF-8 locale into the temporary directory. Setting LOCPATH lets setlocale find
  // it there without a system-wide install.
  const std::string command =
      "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (Debian's locales package) is needed";
  ::setenv("LOCPATH", locales.c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char printed[16];
  // A printf-family call writes a comma here only if the locale really took effect, so the check
  // below cannot pass by accident.
  std::snprintf(printed, sizeof printed, "%f", 0.5);
  EXPECT_STREQ(printed, "0,500000");  // the locale is in force

  // The model is loaded while the comma locale is in force.
  const loaded_model model = Load("conv_bn_leaky");
  // The C locale and the temporary directory are restored before the assertions below, because a
  // failed ASSERT ends the test early and would leave them behind.
  std::setlocale(LC_ALL, "C");
  std::filesystem::remove_all(locales);
  ASSERT_EQ(model.result, 0);
  EXPECT_FLOAT_EQ(model.nodes[0].bn_epsilon, 0.001f);
  EXPECT_FLOAT_EQ(model.nodes[0].activation_alpha, 0.2f);
}

// A BatchNormalization with no layer to fold into becomes a SCALE. bias_present is 1 even though
// the folded bias happens to be 0.
TEST(ImportModels, StandaloneBatchNormBecomesScaleWithFoldedArrays) {
  // gamma 2, beta 1, mean 1, variance 3, epsilon 1: weight 2 / sqrt(4) = 1, bias 1 - 1 = 0.
  const loaded_model model = Load("standalone_bn");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{SCALE}));
  const onnx_node& scale = model.nodes[0];
  ASSERT_EQ(scale.weights_number, 1);
  EXPECT_EQ(scale.weights[0], 1.0f);
  EXPECT_EQ(scale.bias[0], 0.0f);
  EXPECT_EQ(scale.bias_present, 1);
}

// The model to load and the single layer kind its import must reduce to.
TEST(ImportModels, BatchNormIsFoldedExactlyOnce) {
  // Reshape -> Add -> BatchNormalization after a Conv, and Cast ->
  // BatchNormalization after a Gemm: the layer carries the arrays and no
  // SCALE applies them a second time.
  const struct {
    const char* model;
    std::int32_t layer;
  } cases[] = {{"conv_reshape_add_bn", CONV}, {"gemm_cast_bn", DENSE}};
  // Each model must reduce to one record named 'y' that carries the four BN arrays. No second
  // record remains to apply them again.
  for (const auto& c : cases) {
    const loaded_model model = Load(c.model);
    ASSERT_EQ(model.result, 0) << c.model << model.reader->message_text();
    EXPECT_EQ(Types(model), (std::vector<std::int32_t>{c.layer})) << c.model;
    EXPECT_EQ(model.nodes[0].bn_number, 4) << c.model;
    EXPECT_STREQ(model.nodes[0].output_name, "y") << c.model;
  }
}

// The ConvTranspose becomes ten records. Only the two phase Convs hold the per-channel arrays, and
// each holds 8 entries of bias and 8 of BN, so no SCALE follows to apply them again.
TEST(ImportModels, TransposedConvolutionTakesItsBiasAddAndBatchNormOnce) {
  const loaded_model model = Load("deconv_add_bn");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model),
            (std::vector<std::int32_t>{CONV, CONV, TRANSPOSE, RESHAPE, TRANSPOSE, TRANSPOSE,
                                       RESHAPE, TRANSPOSE, CONCAT, RESHAPE}));
  for (const onnx_node& phase : {model.nodes[0], model.nodes[1]}) {
    EXPECT_EQ(phase.bn_number, 8);
    EXPECT_EQ(phase.bias_number, 8);
  }
}

// The indices of the records that read this record's result.
std::vector<std::int32_t> Outputs(const onnx_node& node) {
  return {node.outputs, node.outputs + node.outputs_number};
}

// Copies count floats for comparing with EXPECT_EQ.
std::vector<float> Floats(const float* values, std::int32_t count) {
  return {values, values + count};
}

// Conv (16 channels, 8 x 8) -> ConvTranspose (2 x 2, stride 2, 4 outputs,
// bias 1 2 3 4) -> Relu.
TEST(ImportModels, TransposedConvolutionBecomesTwoRowPhasesAndTheirInterleaving) {
  // The front Conv feeds both row-phase Convs, records 1 and 2. Each phase then has its own
  // Transpose, Reshape and Transpose, a Concat joins them, and a Reshape follows.
  const loaded_model model = Load("conv_deconv_relu");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model),
            (std::vector<std::int32_t>{CONV, CONV, CONV, TRANSPOSE, RESHAPE, TRANSPOSE, TRANSPOSE,
                                       RESHAPE, TRANSPOSE, CONCAT, RESHAPE}));
  EXPECT_EQ(Outputs(model.nodes[0]), (std::vector<std::int32_t>{1, 2}));

  // 128 floats per phase: 16 input channels x 8 outputs of a 1 x 1 kernel. The 8 outputs are the 4
  // channels of the transposed convolution at 2 column positions.
  std::ifstream file(FixturePath("deconv_phases.f32"), std::ios::binary);
  std::vector<float> phases(2 * 128);
  file.read(reinterpret_cast<char*>(phases.data()),
            static_cast<std::streamsize>(phases.size() * sizeof(float)));
  ASSERT_TRUE(file);
  for (std::int32_t dy = 0; dy < 2; ++dy) {
    const onnx_node& phase = model.nodes[1 + dy];
    SCOPED_TRACE(dy);
    // The product of the kernel sizes and the strides is 1 only if the phase is a 1 x 1
    // convolution with stride 1.
    EXPECT_EQ(phase.kernel_width * phase.kernel_height * phase.stride_width * phase.stride_height,
              1);
    EXPECT_EQ((std::vector{phase.input_width, phase.input_height, phase.input_channels}),
              (std::vector{8, 8, 16}));
    EXPECT_EQ((std::vector{phase.output_width, phase.output_height, phase.output_channels}),
              (std::vector{8, 8, 8}));
    ASSERT_EQ(phase.weights_number, 128);
    EXPECT_EQ(Floats(phase.weights, 128),
              std::vector<float>(phases.begin() + 128 * dy, phases.begin() + 128 * (dy + 1)));
    ASSERT_EQ(phase.bias_number, 8);
    // The 4 biases repeat once for each of the phase's two column positions, which gives the 8
    // values.
    EXPECT_EQ(Floats(phase.bias, 8), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(phase.activation, static_cast<std::int32_t>(activation_type::RELU));
    EXPECT_STREQ(phase.output_name, "dummy");
    EXPECT_EQ(phase.is_output, 0);
  }

  // Position: inputs, outputs. Row phase 0 runs 1 3 4 5, row phase 1 runs
  // 2 6 7 8; the concatenation joins them.
  const std::vector<std::vector<std::int32_t>> links[] = {
      {{0}, {3}}, {{0}, {6}}, {{1}, {4}}, {{3}, {5}},     {{4}, {9}},
      {{2}, {7}}, {{6}, {8}}, {{7}, {9}}, {{5, 8}, {10}}, {{9}, {}}};
  // Every record here reads only other records, so its inputs and sources are the same list.
  // Record 10 has no readers.
  for (std::int32_t p = 1; p <= 10; ++p) {
    const onnx_node& record = model.nodes[p];
    EXPECT_EQ(Inputs(record), links[p - 1][0]) << p;
    EXPECT_EQ(Sources(record), links[p - 1][0]) << p;
    EXPECT_EQ(Outputs(record), links[p - 1][1]) << p;
  }
  // Each phase's 8 x 8 x 8 map is turned to rows, columns, channels. Each pixel's 8 channels are
  // reshaped into two neighbouring columns of 4 channels, giving rows 8, columns 16, channels 4,
  // and then turned back to channels first.
  for (const std::int32_t p : {3, 6}) {
    EXPECT_EQ(std::vector(model.nodes[p].transpose_perm, model.nodes[p].transpose_perm + 3),
              (std::vector{1, 2, 0}));
    EXPECT_EQ(std::vector(model.nodes[p + 1].shape, model.nodes[p + 1].shape + 3),
              (std::vector{8, 16, 4}));
    EXPECT_EQ(std::vector(model.nodes[p + 2].transpose_perm, model.nodes[p + 2].transpose_perm + 3),
              (std::vector{2, 0, 1}));
  }
  const onnx_node& concat = model.nodes[9];
  // Axis 2 counts columns, so the Concat joins the two 8 x 16 phases side by side into 32 columns.
  EXPECT_EQ(concat.axis, 2);
  EXPECT_EQ((std::vector{concat.output_width, concat.output_height, concat.output_channels}),
            (std::vector{32, 8, 4}));

  // The last record is where the transposed convolution ended, and computes
  // nothing of its own.
  const onnx_node& last = model.nodes[10];
  // Each row of 32 holds row r of phase 0 followed by row r of phase 1. Read as 16 rows of 16,
  // these become rows 2r and 2r + 1, which interleaves the two phases.
  EXPECT_EQ((std::vector{last.output_width, last.output_height, last.output_channels}),
            (std::vector{16, 16, 4}));
  EXPECT_EQ(std::vector(last.shape, last.shape + last.shape_number), (std::vector{4, 16, 16}));
  EXPECT_STREQ(last.output_name, "y");
  EXPECT_EQ(last.is_output, 1);
  EXPECT_EQ(last.label_dim, 4);
  EXPECT_EQ(last.activation, 0);
  // The last record only reshapes, so it carries no weights, no arrays and no activation, even
  // though the Relu followed the ConvTranspose.
  EXPECT_EQ(last.weights, nullptr);
  EXPECT_EQ(last.bias_number + last.bn_number + last.prelu_slope_number + last.weights_number, 0);
}

// Each transposed convolution takes ten records. The first one's phase Convs read network input 0,
// and its final Reshape at record 9 feeds the second one's two phase Convs.
TEST(ImportModels, SecondTransposedConvolutionReadsTheLastRecordOfTheFirst) {
  const loaded_model model = Load("deconv_twice");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(model.nodes.size(), 20u);
  for (const std::int32_t p : {0, 1}) EXPECT_EQ(Sources(model.nodes[p]), (std::vector{~0})) << p;
  EXPECT_EQ(model.nodes[9].type, RESHAPE);
  EXPECT_EQ(Outputs(model.nodes[9]), (std::vector{10, 11}));
  for (const std::int32_t p : {10, 11}) {
    EXPECT_EQ(model.nodes[p].type, CONV) << p;
    EXPECT_EQ(Inputs(model.nodes[p]), (std::vector{9})) << p;
    EXPECT_EQ(Sources(model.nodes[p]), (std::vector{9})) << p;
    // The second pair of phases reads the first convolution's result through record 9, at 8
    // columns.
    EXPECT_EQ(model.nodes[p].input_width, 8) << p;
  }
  const onnx_node& last = model.nodes[19];
  EXPECT_EQ((std::vector{last.output_width, last.output_height, last.output_channels}),
            (std::vector{16, 16, 2}));
  EXPECT_STREQ(last.output_name, "y");
}

// ConvTranspose with bias -> BatchNormalization -> PRelu -> 1x1 Conv.
TEST(ImportModels, PerChannelArraysOfATransposedConvolutionCoverBothColumnPhases) {
  // The phase Conv takes the PRelu as its activation. Each per-channel array holds its 4 values
  // twice, once for each column position, so each half must equal the other.
  const loaded_model model = Load("deconv_bn_prelu_conv");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(model.nodes.size(), 11u);
  const onnx_node& phase = model.nodes[1];
  EXPECT_EQ(phase.activation, static_cast<std::int32_t>(activation_type::PRELU));
  ASSERT_EQ(phase.prelu_slope_number, 8);
  EXPECT_EQ(Floats(phase.prelu_slope, 8),
            (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f}));
  ASSERT_EQ(phase.bn_number, 8);
  for (const float* array : {phase.bn_scale, phase.bn_bias, phase.bn_mean, phase.bn_variance}) {
    EXPECT_EQ(Floats(array, 4), Floats(array + 4, 4));
  }
  EXPECT_EQ(Floats(phase.bn_scale, 4), (std::vector<float>{1.5f, 2.0f, 0.5f, 1.0f}));
  // Record 9 ends the transposed convolution. It carries nothing and passes its result to the 1 x
  // 1 Conv at record 10, so it is not the output.
  const onnx_node& last = model.nodes[9];
  EXPECT_EQ(last.activation, 0);
  EXPECT_EQ(last.bias_number + last.bn_number + last.prelu_slope_number, 0);
  EXPECT_EQ(last.prelu_slope, nullptr);
  EXPECT_EQ(last.is_output, 0);
  EXPECT_EQ(Outputs(last), (std::vector{10}));
  const onnx_node& reader = model.nodes[10];
  EXPECT_EQ(reader.type, CONV);
  EXPECT_EQ(Inputs(reader), (std::vector{9}));
  EXPECT_EQ(Sources(reader), (std::vector{9}));
}

TEST(ImportModels, ShapedKindsReadTheirOwnFields) {
  // Axis -1 is the width. An end of -1 on a width of 10 becomes 9, and the message holds only the
  // version warnings.
  const loaded_model slice = Load("slice_inputs");  // axes [-1], starts [1], ends [-1] on width 10
  ASSERT_EQ(slice.result, 0) << slice.reader->message_text();
  ASSERT_EQ(Types(slice), (std::vector<std::int32_t>{SLICE}));
  EXPECT_EQ(slice.reader->message_text(), kModernWarnings);
  EXPECT_EQ(slice.nodes[0].slice_on_width, 1);
  EXPECT_EQ(slice.nodes[0].slice_on_height, 0);
  EXPECT_EQ(slice.nodes[0].slice_start_w, 1);
  EXPECT_EQ(slice.nodes[0].slice_end_w, 9);
  EXPECT_EQ(slice.nodes[0].slice_step_w, 1);

  // The negative axis is stored as 0, the record's channel axis. The two sources are network
  // inputs 0 and 1 in order.
  const loaded_model concat = Load("concat_negative_axis");
  ASSERT_EQ(concat.result, 0);
  EXPECT_EQ(concat.nodes[0].axis, 0);
  EXPECT_EQ(Sources(concat.nodes[0]), (std::vector<std::int32_t>{-1, -2}));

  // A scale of 2 on the width makes the output 8 wide.
  const loaded_model upsample = Load("upsample_nearest");
  ASSERT_EQ(upsample.result, 0);
  EXPECT_EQ(upsample.nodes[0].scale, 2);
  EXPECT_EQ(upsample.nodes[0].output_width, 8);

  // A ReduceMean over the plane becomes a GLOBALAVERAGEPOOL.
  const loaded_model mean = Load("reducemean_plane");
  ASSERT_EQ(mean.result, 0);
  ASSERT_EQ(Types(mean), (std::vector<std::int32_t>{GLOBALAVERAGEPOOL}));
  EXPECT_EQ(mean.nodes[0].shape[0], 1);
  EXPECT_EQ(mean.nodes[0].shape[1], 0);
}

// A pool whose kernel covers the whole plane is global only if it gives one output pixel. The
// padded fixture gives 5 columns, so it stays an AVERAGEPOOL with pad_left 2.
TEST(ImportModels, AveragePoolOverThePlaneIsGlobalOnlyWithOneOutputPixel) {
  const loaded_model plane = Load("averagepool_plane");
  ASSERT_EQ(plane.result, 0) << plane.reader->message_text();
  EXPECT_EQ(Types(plane), (std::vector<std::int32_t>{GLOBALAVERAGEPOOL}));

  const loaded_model padded = Load("averagepool_plane_padded");
  ASSERT_EQ(padded.result, 0) << padded.reader->message_text();
  ASSERT_EQ(Types(padded), (std::vector<std::int32_t>{AVERAGEPOOL}));
  EXPECT_EQ(padded.nodes[0].output_width, 5);
  EXPECT_EQ(padded.nodes[0].pad_left, 2);
}

// Resize given by sizes: the record holds the 4 size values and takes the output plane of 64 rows
// and 48 columns from them.
TEST(ImportModels, ResizeSizesGiveTheOutputPlane) {
  const loaded_model model = Load("resize_sizes");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{RESIZE}));
  EXPECT_EQ(model.nodes[0].resize_sizes_number, 4);
  EXPECT_EQ(model.nodes[0].resize_height, 64);
  EXPECT_EQ(model.nodes[0].resize_width, 48);
}

// Resize of opset 10 takes its scales as the second input, where later opsets have roi. The 4
// values land in the scales field, and roi stays empty. Only the opset warning appears.
TEST(ImportModels, ResizeOfOpset10TakesItsScalesSecond) {
  const loaded_model model = Load("resize_opset10");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{RESIZE}));
  EXPECT_EQ(model.reader->message_text(),
            "Warning: Model ONNX Opset Version is 10. Supported ONNX Opset Version 7.");
  EXPECT_EQ(model.nodes[0].resize_scales_number, 4);
  EXPECT_EQ(model.nodes[0].resize_roi_number, 0);
  EXPECT_EQ(model.nodes[0].resize_height, 8);
  EXPECT_EQ(model.nodes[0].resize_width, 10);
}

// Dividing by a scalar becomes one weight per channel: 1 / 4 = 0.25 for each of the 3 channels,
// with a zero bias that is marked absent.
TEST(ImportModels, ScalarConstantsSpreadOverTheChannels) {
  const loaded_model div = Load("div_scalar");
  ASSERT_EQ(div.result, 0);
  ASSERT_EQ(Types(div), (std::vector<std::int32_t>{SCALE}));
  ASSERT_EQ(div.nodes[0].weights_number, 3);
  EXPECT_EQ(std::vector<float>(div.nodes[0].weights, div.nodes[0].weights + 3),
            (std::vector<float>{0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(std::vector<float>(div.nodes[0].bias, div.nodes[0].bias + 3),
            (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(div.nodes[0].bias_present, 0);

  // The constant comes from a Constant node named unlike its output.
  const loaded_model add = Load("add_constant_node");
  ASSERT_EQ(add.result, 0);
  ASSERT_EQ(Types(add), (std::vector<std::int32_t>{SCALE}));
  ASSERT_EQ(add.nodes[0].bias_number, 3);
  EXPECT_EQ(add.nodes[0].bias[2], 2.0f);
  EXPECT_EQ(add.nodes[0].weights[2], 1.0f);
  EXPECT_EQ(add.nodes[0].bias_present, 1);
}

// The Add's constant becomes the MUL record's bias. The Relu becomes its activation, and the
// record takes the name 'y'.
TEST(ImportModels, BiasAddsFoldIntoTheirLayer) {
  const loaded_model mul = Load("mul_add_relu");
  ASSERT_EQ(mul.result, 0);
  ASSERT_EQ(Types(mul), (std::vector<std::int32_t>{MUL}));
  EXPECT_EQ(mul.nodes[0].activation, static_cast<std::int32_t>(activation_type::RELU));
  ASSERT_EQ(mul.nodes[0].bias_number, 3);
  EXPECT_EQ(mul.nodes[0].bias[0], 0.5f);
  EXPECT_EQ(mul.nodes[0].weights[0], 2.0f);
  EXPECT_STREQ(mul.nodes[0].output_name, "y");

  // A convolution with a bias of its own keeps both biases.
  const loaded_model conv = Load("conv_bias_add");
  ASSERT_EQ(conv.result, 0);
  ASSERT_EQ(Types(conv), (std::vector<std::int32_t>{CONV}));
  ASSERT_EQ(conv.nodes[0].bias_number, 4);
  EXPECT_EQ(std::vector<float>(conv.nodes[0].bias, conv.nodes[0].bias + 4),
            (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));

  // An Add that is not the convolution's first consumer stays a layer: the
  // Sigmoid reads the convolution without the bias.
  const loaded_model branch = Load("conv_bias_add_off_chain");
  ASSERT_EQ(branch.result, 0);
  ASSERT_EQ(Types(branch), (std::vector<std::int32_t>{CONV, SIGMOID, ADD}));
  EXPECT_EQ(branch.nodes[0].bias_present, 0);
  ASSERT_EQ(branch.nodes[2].weights_number, 4);
  EXPECT_EQ(branch.nodes[2].weights[0], 0.5f);

  // The constant may be the Add's first operand.
  const loaded_model first = Load("conv_then_bias_first");
  ASSERT_EQ(first.result, 0);
  ASSERT_EQ(Types(first), (std::vector<std::int32_t>{CONV}));
  ASSERT_EQ(first.nodes[0].bias_number, 4);
  EXPECT_EQ(first.nodes[0].bias[3], 0.5f);
}

// The ONNX perm (0, 2, 3, 1) loses the batch axis, and each remaining index drops by one, giving
// {1, 2, 0} over the record's three axes.
TEST(ImportModels, TransposeToChannelsLastKeepsTheLastThreeAxes) {
  const loaded_model model = Load("conv_transpose_nhwc");
  ASSERT_EQ(model.result, 0);
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{CONV, TRANSPOSE}));
  const onnx_node& transpose = model.nodes[1];
  EXPECT_EQ(transpose.transpose_perm_number, 3);
  EXPECT_EQ(std::vector<std::int32_t>(transpose.transpose_perm, transpose.transpose_perm + 3),
            (std::vector<std::int32_t>{1, 2, 0}));
  EXPECT_EQ(transpose.output_width, 5);
  EXPECT_EQ(transpose.output_height, 4);
  EXPECT_EQ(transpose.output_channels, 4);
}

// W has 48 values = 4 gates x 4 hidden x 3 inputs, R has 64 = 4 x 4 x 4, and B has 32 = 8 x 4, all
// for one direction. The input dims are 5 steps, batch 1, 3 features.
TEST(ImportModels, LstmInputsAndCounts) {
  const loaded_model model = Load("lstm");
  ASSERT_EQ(model.result, 0) << model.reader->message_text();
  ASSERT_EQ(Types(model), (std::vector<std::int32_t>{LSTM}));
  const onnx_node& lstm = model.nodes[0];
  EXPECT_EQ(lstm.lstm_hidden_size, 4);
  EXPECT_EQ(lstm.lstm_w_number, 48);
  EXPECT_EQ(lstm.lstm_r_number, 64);
  EXPECT_EQ(lstm.lstm_b_number, 32);
  EXPECT_EQ(lstm.lstm_sequence_lens_number, 1);
  EXPECT_NE(lstm.lstm_w, nullptr);
  EXPECT_EQ(std::vector<std::int32_t>(lstm.lstm_input_dims, lstm.lstm_input_dims + 3),
            (std::vector<std::int32_t>{5, 1, 3}));
  // The first of the LSTM's outputs has a reader, and the second does not.
  EXPECT_EQ(lstm.lstm_outputs_used[0], 1);
  EXPECT_EQ(lstm.lstm_outputs_used[1], 0);
}

}  // namespace
