// The operator gate's parameter texts and refusals, node by node.

#include <gtest/gtest.h>
#include <onnx/defs/attr_proto_util.h>

#include <limits>

#include "attributes/operator_params.h"
#include "onnx_class.h"

namespace {

// result is the GetNodeParams code. In these cases 0 means accepted, 1 marks a known layer with an
// unsupported attribute value, or LRN, and 2 marks an unknown operator or a form the gate refuses.
struct gate_case {
  const char* title;
  onnx::NodeProto node;
  std::int32_t result;
  std::string text;  // the parameter text, or the whole message of a refusal
};

// Defaults to a single input "x", and always adds output "y". Attributes are moved into the node.
onnx::NodeProto Node(const std::string& op, std::vector<onnx::AttributeProto> attributes = {},
                     std::vector<std::string> inputs = {"x"}) {
  onnx::NodeProto node;
  node.set_op_type(op);
  for (const auto& input : inputs) node.add_input(input);
  node.add_output("y");
  for (auto& attribute : attributes) *node.add_attribute() = std::move(attribute);
  return node;
}

using onnx::MakeAttribute;
using ints = std::vector<std::int64_t>;

std::vector<gate_case> Cases() {
  // Used to show that a 64-bit Slice end reaches the text clamped to 2147483647.
  const std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
  // Comparing the first two Conv texts shows kernel_shape, strides and pads filling the first
  // eight fields in that order. Code-1 refusals for attributes end in "layer. " with a trailing
  // space. Slice ends outside 32 bits show as -2147483648 or 2147483647, and unset end slots show
  // 2147483647. A Pad whose pads come from a second input is refused.
  return {
      {"conv with every attribute",
       Node("Conv",
            {MakeAttribute("kernel_shape", ints{3, 3}), MakeAttribute("strides", ints{2, 2}),
             MakeAttribute("pads", ints{1, 1, 1, 1}), MakeAttribute("group", std::int64_t{1})}),
       0, "3 3 2 2 1 1 1 1 NOTSET 0 1 1 1 0 0"},
      {"conv without attributes", Node("Conv"), 0, "0 0 1 1 0 0 0 0 NOTSET 0 1 1 1 0 0"},
      {"conv with a three-value unit dilation",
       Node("Conv", {MakeAttribute("dilations", ints{2, 1, 1})}), 0,
       "0 0 1 1 0 0 0 0 NOTSET 0 1 1 1 0 0"},
      {"conv with dilation 2", Node("Conv", {MakeAttribute("dilations", ints{2, 2})}), 1,
       "ERROR: Unsupported dilation in conv layer. "},
      {"maxpool with same_upper",
       Node("MaxPool", {MakeAttribute("auto_pad", std::string("SAME_UPPER")),
                        MakeAttribute("kernel_shape", ints{2, 2})}),
       0, "2 2 1 1 0 0 0 0 SAME_UPPER 0 1 1 1 0 0"},
      {"batch normalization epsilon",
       Node("BatchNormalization", {MakeAttribute("epsilon", 0.001f)}), 0, "0.001000"},
      {"batch normalization default", Node("BatchNormalization"), 0, "0.000010"},
      {"tiny epsilon rounds to zero",
       Node("BatchNormalization", {MakeAttribute("epsilon", 0.0000001f)}), 0, "0.000000"},
      {"leaky relu default", Node("LeakyRelu"), 0, "0.010000"},
      {"gemm with transB", Node("Gemm", {MakeAttribute("transB", std::int64_t{1})}), 0,
       "1.000000 1.000000 0 1"},
      {"slice attributes",
       Node("Slice", {MakeAttribute("starts", ints{0}), MakeAttribute("ends", ints{int64_max}),
                      MakeAttribute("axes", ints{2})}),
       0, "1 0 0 0 0 0 2147483647 2147483647 2147483647 2147483647 2147483647 2 1 2 3 4"},
      {"slice with a negative end beyond 32 bits",
       Node("Slice", {MakeAttribute("ends", ints{std::numeric_limits<std::int64_t>::min()})}), 0,
       "1 0 0 0 0 0 -2147483648 2147483647 2147483647 2147483647 2147483647 0 1 2 3 4"},
      {"slice with six axes", Node("Slice", {MakeAttribute("starts", ints{0, 0, 0, 0, 0, 0})}), 2,
       "ERROR: Unsupported model layer Slice."},
      {"upsample nearest",
       Node("Upsample", {MakeAttribute("scales", std::vector<float>{1.0f, 1.0f, 2.0f, 2.0f}),
                         MakeAttribute("mode", std::string("nearest"))}),
       0, "4 1 1 2 2 -1 nearest"},
      {"upsample bilinear", Node("Upsample", {MakeAttribute("mode", std::string("bilinear"))}), 1,
       "ERROR: Unsupported interpolation mode in Upsample layer. "},
      {"resize cubic", Node("Resize", {MakeAttribute("mode", std::string("cubic"))}), 1,
       "ERROR: Unsupported interpolation mode in Resize layer. "},
      {"resize defaults", Node("Resize"), 0, "0 nearest round_prefer_floor half_pixel"},
      {"transpose perm", Node("Transpose", {MakeAttribute("perm", ints{0, 2, 3, 1})}), 0,
       "4 0 2 3 1 -1"},
      {"transpose of six axes", Node("Transpose", {MakeAttribute("perm", ints{0, 1, 2, 3, 5, 4})}),
       2, "ERROR: Unsupported model layer Transpose."},
      {"reduce mean over six axes",
       Node("ReduceMean", {MakeAttribute("axes", ints{0, 1, 2, 3, 4, 5})}), 2,
       "ERROR: Unsupported model layer ReduceMean."},
      {"upsample with six scales",
       Node("Upsample", {MakeAttribute("scales", std::vector<float>(6, 1.0f))}), 2,
       "ERROR: Unsupported model layer Upsample."},
      {"reduce mean axes", Node("ReduceMean", {MakeAttribute("axes", ints{2, 3})}), 0,
       "2 2 3 -1 -1 -1"},
      {"lstm", Node("LSTM", {MakeAttribute("direction", std::string("bidirectional"))}), 0, "-1 2"},
      {"lstm with its default activations named",
       Node("LSTM",
            {MakeAttribute("activations", std::vector<std::string>{"Sigmoid", "Tanh", "Tanh"})}),
       0, "-1 0"},
      {"lstm batch-first layout", Node("LSTM", {MakeAttribute("layout", std::int64_t{1})}), 1,
       "ERROR: Unsupported attribute in LSTM layer. "},
      {"lstm with a clip", Node("LSTM", {MakeAttribute("clip", 3.0f)}), 1,
       "ERROR: Unsupported attribute in LSTM layer. "},
      {"lstm with coupled gates", Node("LSTM", {MakeAttribute("input_forget", std::int64_t{1})}), 1,
       "ERROR: Unsupported attribute in LSTM layer. "},
      {"lstm with other activations",
       Node("LSTM",
            {MakeAttribute("activations", std::vector<std::string>{"Sigmoid", "Relu", "Tanh"})}),
       1, "ERROR: Unsupported attribute in LSTM layer. "},
      {"identity", Node("Identity"), 0, ""},
      {"gather", Node("Gather"), 0, ""},
      {"lrn", Node("LRN"), 1, "ERROR: Unsupported model layer LRN."},
      {"unknown operator", Node("Foo"), 2, "ERROR: Unsupported model layer Foo."},
      {"pad with reflection", Node("Pad", {MakeAttribute("mode", std::string("reflect"))}), 2,
       "ERROR: Unsupported model layer Pad."},
      {"pad with a non-zero value", Node("Pad", {MakeAttribute("value", 1.5f)}), 2,
       "ERROR: Unsupported model layer Pad."},
      {"pad of a 4-D tensor", Node("Pad", {MakeAttribute("pads", ints{0, 0, 1, 2, 0, 0, 3, 4})}), 0,
       "2 1 4 3"},
      {"pad computed by the graph", Node("Pad", {}, {"x", "computed"}), 2,
       "ERROR: Unsupported model layer Pad."},
  };
}

// Each case gets a fresh onnx_class, so a message left by one case cannot show up in the next.
TEST(NodeParams, TextsAndRefusalsOfTheOperatorGate) {
  for (const gate_case& c : Cases()) {
    onnx_class reader;
    std::string text;
    const std::int32_t result = reader.GetNodeParams(c.node, text);
    EXPECT_EQ(result, c.result) << c.title;
    // On a refusal the parameter text is ignored and the reader's message is compared instead.
    EXPECT_EQ(result == 0 ? text : reader.message_text(), c.text) << c.title;
  }
}

// LstmFormMisfit gives an empty string when the attribute fits, and otherwise the attribute name
// followed by its value, with strings quoted and lists bracketed. Direction "reverse" and six
// activations are expected to fit.
TEST(NodeParams, AnLstmOfAnotherFormNamesTheAttributeThatBreaksIt) {
  const struct {
    onnx::AttributeProto attribute;
    const char* misfit;
  } cases[] = {
      {MakeAttribute("clip", 3.5f), "clip 3.5"},
      {MakeAttribute("direction", std::string("sideways")), "direction 'sideways'"},
      {MakeAttribute("direction", std::string("reverse")), ""},
      {MakeAttribute("hidden_size", std::int64_t{0}), "hidden_size 0"},
      {MakeAttribute("input_forget", std::int64_t{1}), "input_forget 1"},
      {MakeAttribute("layout", std::int64_t{1}), "layout 1"},
      {MakeAttribute("activations", std::vector<std::string>{"Sigmoid", "Relu", "Tanh"}),
       "activations ['Sigmoid', 'Relu', 'Tanh']"},
      {MakeAttribute("activations", std::vector<std::string>{"Sigmoid", "Tanh", "Tanh", "Sigmoid",
                                                             "Tanh", "Tanh"}),
       ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LstmFormMisfit(Node("LSTM", {c.attribute})), c.misfit) << c.attribute.name();
}

TEST(NodeParams, RefusalReplacesEarlierMessages) {
  onnx_class reader;
  std::string text;
  reader.GetNodeParams(Node("Foo"), text);
  reader.GetNodeParams(Node("Bar"), text);
  // A second refusal replaces the first message rather than adding to it.
  EXPECT_EQ(reader.message_text(), "ERROR: Unsupported model layer Bar.");
}

TEST(NodeParams, NodeWithoutOperatorIsRefusedSilently) {
  onnx_class reader;
  std::string text;
  // A node with no op_type gets code 2 while the message stays empty.
  EXPECT_EQ(reader.GetNodeParams(onnx::NodeProto(), text), 2);
  EXPECT_EQ(reader.message_text(), "");
}

}  // namespace
