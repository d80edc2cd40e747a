// The operator gate: which ONNX operators the reader translates, and how a
// node's attributes reach its record through the parameter text.

#include <algorithm>
#include <iterator>

#include "attributes/operator_params.h"
#include "graph/weighted_operators.h"
#include "onnx_class.h"

namespace {

constexpr operator_params kOperators[] = {
    {"MaxPool", RenderConvOrPool, ApplyPool},
    {"AveragePool", RenderConvOrPool, ApplyPool},
    {"Conv", RenderConvOrPool, ApplyConv},
    {"ConvTranspose", RenderConvOrPool, ApplyConv},
    {"Pad", RenderPad, ApplyPad},
    {"LRN", RenderLrn, ApplyNothing},
    {"Concat", RenderConcat, ApplyConcat},
    {"Flatten", RenderFlatten, ApplyFlatten},
    {"Sub", RenderNothing, ApplyElementWise},
    {"Mul", RenderNothing, ApplyElementWise},
    {"Div", RenderNothing, ApplyElementWise},
    {"Abs", RenderNothing, ApplyNothing},
    {"Add", RenderNothing, ApplyElementWise},
    {"Sum", RenderNothing, ApplyNothing},
    {"Gemm", RenderGemm, ApplyGemm},
    {"MatMul", RenderNothing, ApplyMatMul},
    {"Dropout", RenderNothing, ApplyNothing},
    {"Relu", RenderNothing, ApplyNothing},
    {"LeakyRelu", RenderLeakyRelu, ApplyLeakyRelu},
    {"Reshape", RenderNothing, ApplyNothing},
    {"GlobalAveragePool", RenderNothing, ApplyNothing},
    {"Softmax", RenderNothing, ApplyNothing},
    {"LogSoftmax", RenderNothing, ApplyNothing},
    {"Constant", RenderNothing, ApplyNothing},
    {"BatchNormalization", RenderBatchNormalization, ApplyBatchNormalization},
    {"Shape", RenderNothing, ApplyNothing},
    {"Gather", RenderNothing, ApplyNothing},
    {"Squeeze", RenderNothing, ApplyNothing},
    {"Unsqueeze", RenderNothing, ApplyNothing},
    {"Identity", RenderNothing, ApplyNothing},
    {"Cast", RenderCast, ApplyCast},
    {"ReduceProd", RenderNothing, ApplyNothing},
    {"Sigmoid", RenderNothing, ApplyNothing},
    {"Transpose", RenderTranspose, ApplyTranspose},
    {"LSTM", RenderLstm, ApplyLstm},
    {"PRelu", RenderNothing, ApplyPRelu},
    {"ImageScaler", RenderNothing, ApplyNothing},
    {"ArgMax", RenderArgMaxMin, ApplyArgMaxMin},
    {"ArgMin", RenderArgMaxMin, ApplyArgMaxMin},
    {"ArrayFeatureExtractor", RenderNothing, ApplyNothing},
    {"ZipMap", RenderNothing, ApplyNothing},
    {"Exp", RenderNothing, ApplyNothing},
    {"Log", RenderNothing, ApplyNothing},
    {"Sqrt", RenderNothing, ApplyNothing},
    {"Reciprocal", RenderNothing, ApplyNothing},
    {"Ceil", RenderNothing, ApplyNothing},
    {"Floor", RenderNothing, ApplyNothing},
    {"Neg", RenderNothing, ApplyNothing},
    {"ReduceSum", RenderNothing, ApplyNothing},
    {"Slice", RenderSlice, ApplySlice},
    {"Upsample", RenderUpsample, ApplyUpsample},
    {"Resize", RenderResize, ApplyResize},
    {"Clip", RenderNothing, ApplyNothing},
    {"Pow", RenderNothing, ApplyElementWise},
    {"ReduceMean", RenderReduceMean, ApplyReduceMean},
};

const operator_params* FindOperator(const std::string& op) {
  const auto found = std::ranges::find(kOperators, std::string_view(op), &operator_params::op);
  return found == std::end(kOperators) ? nullptr : found;
}

}  // namespace

std::int32_t onnx_class::GetNodeParams(const onnx::NodeProto& node, std::string& text) {
  if (node.op_type().empty()) return READER_MODEL_ERROR;
  gate_context context{node, [this](const std::string& name) { return FindConstantTensor(name); }, {}};
  param_writer writer;
  const operator_params* entry = FindOperator(node.op_type());
  std::int32_t result = entry == nullptr ? context.RefuseOperator(READER_MODEL_ERROR) : entry->render(context, writer);
  // The compilers take weights as constants; a weight operand computed by
  // the graph would leave the layer without them.
  if (result == READER_OK && TakesWeights(node.op_type()) && node.input_size() > 1 &&
      context.find_constant(TraceWeightName(node.input(1))) == nullptr) {
    result = context.Refuse("ERROR: Unsupported weights source in " + node.op_type() + " layer.", READER_MODEL_ERROR);
  }
  if (result != READER_OK) {
    ReplaceMessage(context.refusal);
    return result;
  }
  text = std::move(writer.text());
  return READER_OK;
}

void onnx_class::ApplyNodeParams(const onnx::NodeProto& node, const std::string& text, std::int32_t position) {
  const operator_params* entry = FindOperator(node.op_type());
  if (position < 0 || entry == nullptr) return;
  record_context context{work_nodes[position], node,
                         [this](const std::string& name) {
                           const auto found = all_tensor_dims.find(name);
                           return found == all_tensor_dims.end() ? tensor_dims{} : found->second;
                         },
                         {}};
  if (TakesWeights(node.op_type())) {
    context.weights = TraceWeightName(context.Input(1));
    // The weights and bias join the node's tensor map, known or not.
    tensor_dims_map& tensors = node_tensor_dims[graph_node_indices[position]];
    for (const std::string& name : {context.weights, context.Input(2)}) {
      if (!name.empty()) tensors[name] = context.dims_of(name);
    }
  }
  param_reader read(text);
  entry->apply(read, context);
}
