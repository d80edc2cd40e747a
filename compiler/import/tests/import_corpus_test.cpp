// Every model of onnx's own PyTorch test sets either imports or is refused
// with one of the reader's texts; imported records agree with the shapes
// onnx's shape inference reports for their output tensors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "onnx_class.h"
#include "refusal_text.h"

namespace {

// Texts a refusal starts from; the load then ends with " LoadEx() error. "
// and the node and rule (refusal_text.h).
const char* const kRefusalTexts[] = {
    "ERROR: Unsupported model layer ",
    "ERROR: Unsupported dilation in conv layer. ",
    "ERROR: Unsupported interpolation mode in ",
    "ERROR: Unsupported attribute in LSTM layer. ",
    "ERROR: Too many input or outputs nodes in graph.",
    "ERROR: Unsupported pad in conv layer. ",
    "ERROR: Unsupported pad in maxpool layer. ",
    "ERROR: Unsupported pad in averagepool layer. ",
    "ERROR: Unsupported weights source in ",
    "ERROR: Tensor Proto DataType for ",
    "ERROR: Mismatch in tensor dimentions.",
    "decomposeConvTranspose error. ",
    "Unable to calculate local nodes.",
};

// Shapes onnx declared or inferred, by tensor name.
std::map<std::string, std::vector<std::int64_t>> InferredShapes(const onnx::GraphProto& graph) {
  std::map<std::string, std::vector<std::int64_t>> shapes;
  const auto add = [&](const onnx::ValueInfoProto& value) {
    if (!value.type().tensor_type().has_shape()) return;
    auto& dims = shapes[value.name()];
    for (const auto& dim : value.type().tensor_type().shape().dim())
      dims.push_back(dim.dim_value());
  };
  for (const auto& value : graph.value_info()) add(value);
  for (const auto& value : graph.output()) add(value);
  return shapes;
}

bool SizedByTheGeneralRule(std::int32_t type) {
  switch (type) {
    case CONV:
    case MAXPOOL:
    case AVERAGEPOOL:
    case GLOBALAVERAGEPOOL:
    case ADD:
    case SUB:
    case TYPE_DIV:
    case CONCAT:
    case RESIZE:
    case UPSAMPLE:
    case SCALE:
    case SIGMOID:
    case ABS:
    case EXP:
    case SQRT:
    case RECIPROCAL:
    case CEIL:
    case FLOOR:
    case NEG:
    case CLIP:
    case LOG:
    case POW: return true;
    default: return false;
  }
}

// Graph operator writing each tensor.
std::map<std::string, std::string> ProducingOperators(const onnx::GraphProto& graph) {
  std::map<std::string, std::string> operators;
  for (const auto& node : graph.node()) {
    for (const auto& output : node.output()) operators[output] = node.op_type();
  }
  return operators;
}

// Width, height, channels a record should carry for a result shape. A
// network's last Reshape ends in whichever record gives its result, read
// as any other result.
std::optional<std::array<std::int64_t, 3>> ExpectedPlane(const onnx_node& node,
                                                         const std::vector<std::int64_t>& d,
                                                         bool reshape_result) {
  const std::size_t n = d.size();
  if ((SizedByTheGeneralRule(node.type) || reshape_result) && (n == 3 || n == 4)) {
    return std::array{d[n - 1], d[n - 2], d[n - 3]};
  }
  if (node.type == DENSE && n >= 1) return std::array<std::int64_t, 3>{1, 1, d[n - 1]};
  if (node.type == FLATTEN && n == 2) return std::array<std::int64_t, 3>{1, 1, d[1]};
  if (node.type == TRANSPOSE && n >= 3) return std::array{d[n - 2], d[n - 3], d[n - 1]};
  if (node.type == SLICE && node.outputs_number == 0 && n >= 3)
    return std::array{d[n - 1], d[n - 2], d[n - 3]};
  return std::nullopt;
}

struct corpus_tally {
  int imported = 0, refused = 0, checked = 0;
};

// Imports one model; a refusal must carry one of the reader's texts, an
// import must agree with onnx's shapes. Converted node tests may also fail
// onnx's own checker.
void CheckModel(const std::filesystem::path& path, bool checker_may_refuse, corpus_tally& tally) {
  SCOPED_TRACE(path.string());
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_FALSE(bytes.empty());
  onnx_class reader;
  const std::int32_t result = reader.LoadEx(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  const std::string& message = reader.message_text();
  if (result != 0) {
    ++tally.refused;
    EXPECT_TRUE(result == 1 || result == 2) << result;
    if (checker_may_refuse && message.find("Error in onnx_class Load().") != std::string::npos)
      return;
    const std::size_t end = message.rfind(" LoadEx() error. ");
    ASSERT_NE(end, std::string::npos) << message;
    EXPECT_TRUE(IsRefusal(message, message.substr(0, end + 17)));
    bool known = false;
    for (const char* text : kRefusalTexts) known = known || message.find(text) != std::string::npos;
    EXPECT_TRUE(known) << message;
    return;
  }
  ++tally.imported;
  const auto shapes = InferredShapes(reader.parsed_model().graph());
  const auto operators = ProducingOperators(reader.parsed_model().graph());
  for (std::int32_t i = 0; i < reader.GetNodeCount(); ++i) {
    onnx_node node;
    ASSERT_EQ(reader.GetNode(i, &node), 0);
    EXPECT_EQ(node.index, i);
    const auto shape = shapes.find(node.output_name);
    if (shape == shapes.end()) continue;
    const auto expected =
        ExpectedPlane(node, shape->second, operators.at(node.output_name) == "Reshape");
    if (!expected) continue;
    ++tally.checked;
    EXPECT_EQ(node.output_width, (*expected)[0]) << node.output_name << " type " << node.type;
    EXPECT_EQ(node.output_height, (*expected)[1]) << node.output_name << " type " << node.type;
    EXPECT_EQ(node.output_channels, (*expected)[2]) << node.output_name << " type " << node.type;
  }
}

TEST(ImportCorpus, OnnxPyTorchModelsImportOrAreRefusedAndMatchOnnxShapeInference) {
  corpus_tally tally;
  for (const char* set : {"pytorch-converted", "pytorch-operator"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KOVA_ONNX_TESTDATA_DIR) + "/" + set)) {
      CheckModel(entry.path() / "model.onnx", false, tally);
    }
  }
  // The two sets hold 117 models; most import.
  EXPECT_GT(tally.imported, 60);
  EXPECT_GT(tally.refused, 20);
  EXPECT_GT(tally.checked, 30);
}

TEST(ImportCorpus, OnnxNodeTestsWithWeightsAsInitializersImportOrAreRefused) {
  corpus_tally tally;
  for (const auto& entry : std::filesystem::directory_iterator(KOVA_NODE_MODELS_DIR)) {
    if (entry.path().extension() == ".onnx") CheckModel(entry.path(), true, tally);
  }
  EXPECT_GT(tally.imported, 250);
  EXPECT_GT(tally.checked, 100);
}

}  // namespace
