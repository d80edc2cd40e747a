// The operator gate: which ONNX operators the reader translates, and how a
// node's attributes reach its record through the parameter text.

#include <algorithm>
#include <iterator>

#include "attributes/node_params.h"
#include "attributes/operator_params.h"
#include "graph/weighted_operators.h"

namespace {

// Looked up by exact, case-sensitive operator name, and any name not in this table is refused by
// GetNodeParams. Rows share render and apply pairs: MaxPool and AveragePool both render through
// RenderConvOrPool and apply through ApplyPool, while Relu, LeakyRelu and PRelu all take the RELU
// kind and differ only in how their attributes reach the record.
constexpr operator_params kOperators[] = {
    {"MaxPool", MAXPOOL, RenderConvOrPool, ApplyPool},
    {"AveragePool", UNKNOWN, RenderConvOrPool, ApplyPool},
    {"Conv", CONV, RenderConvOrPool, ApplyConv},
    {"ConvTranspose", CONV_TRANSPOSE, RenderConvOrPool, ApplyConv},
    {"Pad", PAD, RenderPad, ApplyPad},
    {"LRN", LRN, RenderLrn, ApplyNothing},
    {"Concat", CONCAT, RenderConcat, ApplyConcat},
    {"Flatten", FLATTEN, RenderFlatten, ApplyFlatten},
    {"Sub", UNKNOWN, RenderNothing, ApplyElementWise},
    {"Mul", UNKNOWN, RenderNothing, ApplyElementWise},
    {"Div", UNKNOWN, RenderNothing, ApplyElementWise},
    {"Abs", ABS, RenderNothing, ApplyNothing},
    {"Add", UNKNOWN, RenderNothing, ApplyElementWise},
    {"Sum", ADD, RenderNothing, ApplyNothing},
    {"Gemm", DENSE, RenderGemm, ApplyGemm},
    {"MatMul", UNKNOWN, RenderNothing, ApplyMatMul},
    {"Dropout", DROPOUT, RenderNothing, ApplyNothing},
    {"Relu", RELU, RenderNothing, ApplyNothing},
    {"LeakyRelu", RELU, RenderLeakyRelu, ApplyLeakyRelu},
    {"Reshape", RESHAPE, RenderNothing, ApplyNothing},
    {"GlobalAveragePool", GLOBALAVERAGEPOOL, RenderNothing, ApplyNothing},
    {"Softmax", SOFTMAX, RenderNothing, ApplyNothing},
    {"LogSoftmax", UNKNOWN, RenderNothing, ApplyNothing},
    {"Constant", UNKNOWN, RenderNothing, ApplyNothing},
    {"BatchNormalization", BATCH_NORM, RenderBatchNormalization, ApplyBatchNormalization},
    {"Shape", SHAPE, RenderNothing, ApplyNothing},
    {"Gather", UNKNOWN, RenderNothing, ApplyNothing},
    {"Squeeze", SQUEEZE, RenderNothing, ApplyNothing},
    {"Unsqueeze", UNSQUEEZE, RenderNothing, ApplyNothing},
    {"Identity", UNKNOWN, RenderNothing, ApplyNothing},
    {"Cast", CAST, RenderCast, ApplyCast},
    {"ReduceProd", UNKNOWN, RenderNothing, ApplyNothing},
    {"Sigmoid", SIGMOID, RenderNothing, ApplyNothing},
    {"Transpose", TRANSPOSE, RenderTranspose, ApplyTranspose},
    {"LSTM", LSTM, RenderLstm, ApplyLstm},
    {"PRelu", RELU, RenderNothing, ApplyPRelu},
    {"ImageScaler", UNKNOWN, RenderNothing, ApplyNothing},
    {"ArgMax", ARGMAX, RenderArgMaxMin, ApplyArgMaxMin},
    {"ArgMin", ARGMIN, RenderArgMaxMin, ApplyArgMaxMin},
    {"ArrayFeatureExtractor", UNKNOWN, RenderNothing, ApplyNothing},
    {"ZipMap", UNKNOWN, RenderNothing, ApplyNothing},
    {"Exp", EXP, RenderNothing, ApplyNothing},
    {"Log", LOG, RenderNothing, ApplyNothing},
    {"Sqrt", SQRT, RenderNothing, ApplyNothing},
    {"Reciprocal", RECIPROCAL, RenderNothing, ApplyNothing},
    {"Ceil", CEIL, RenderNothing, ApplyNothing},
    {"Floor", FLOOR, RenderNothing, ApplyNothing},
    {"Neg", NEG, RenderNothing, ApplyNothing},
    {"ReduceSum", UNKNOWN, RenderNothing, ApplyNothing},
    {"Slice", SLICE, RenderSlice, ApplySlice},
    {"Upsample", UPSAMPLE, RenderUpsample, ApplyUpsample},
    {"Resize", RESIZE, RenderResize, ApplyResize},
    {"Clip", CLIP, RenderNothing, ApplyNothing},
    {"Pow", POW, RenderNothing, ApplyElementWise},
    {"ReduceMean", UNKNOWN, RenderReduceMean, ApplyReduceMean},
};

}  // namespace

const operator_params* FindOperator(std::string_view op) {
  // A linear search that projects each row onto its op name and stops at the first row that
  // matches.
  const auto found = std::ranges::find(kOperators, op, &operator_params::op);
  // The pointer points into the static table, so callers may keep it for as long as the program
  // runs.
  return found == std::end(kOperators) ? nullptr : found;
}

// Succeeds only when the operator has a row, its render function accepts the node, and, for a
// layer with weights, operand 1 traces back to a constant. On any refusal, `text` is left as it
// was.
std::int32_t GetNodeParams(const onnx::NodeProto& node, const graph_lookup& graph,
                           std::string& text, reader_message& message) {
  // A node with no operator name is refused before any lookup, and `message` is left as it was.
  if (node.op_type().empty()) return READER_MODEL_ERROR;
  // Constant lookups go to the graph's FindConstantTensor. The refusal text and the broken rule
  // start empty and are filled only by Refuse.
  gate_context context{
      node, [&graph](const std::string& name) { return graph.FindConstantTensor(name); }, {}, {}};
  param_writer writer;
  const operator_params* entry = FindOperator(node.op_type());
  // The render function writes the node's attributes into `writer` in the order the matching apply
  // function reads them back. It can also refuse, filling context.refusal and context.rule itself.
  std::int32_t result =
      entry == nullptr
          ? context.Refuse("ERROR: Unsupported model layer " + node.op_type() + ".",
                           READER_MODEL_ERROR, "the kit translates no " + node.op_type())
          : entry->render(context, writer);
  // The compilers take weights as constants; a weight operand computed by
  // the graph would leave the layer without them.
  if (result == READER_OK && TakesWeights(node.op_type()) && node.input_size() > 1 &&
      context.find_constant(graph.TraceWeightName(node.input(1))) == nullptr) {
    // This check runs only after rendering has succeeded, and only for operators that take weights
    // and have at least two inputs. The traced name, not the raw input name, must resolve to a
    // constant.
    result = context.Refuse(
        "ERROR: Unsupported weights source in " + node.op_type() + " layer.", READER_MODEL_ERROR,
        "the kit takes a layer's weights as a constant (an initializer or a Constant node's "
        "output, also through Identity or Cast), and '" +
            node.input(1) + "' is computed by the graph: fold it into an initializer");
  }
  // The message is replaced with the refusal text and then given the rule as its tail, in that
  // order, so the tail follows the replaced text.
  if (result != READER_OK) {
    message.Replace(context.refusal);
    message.ExplainRefusal(context.rule);
    return result;
  }
  // The writer's buffer is moved out only on success.
  text = std::move(writer.text());
  return READER_OK;
}

// Expects `text` to come from GetNodeParams for this same node, because the apply function reads
// fields in the order the render function wrote them. An operator without a row leaves the record
// untouched.
void ApplyNodeParams(std::int32_t graph_node, const std::string& text, onnx_node& record,
                     const graph_lookup& graph, model_shapes& shapes) {
  const onnx::NodeProto& node = graph.graph().node(graph_node);
  const operator_params* entry = FindOperator(node.op_type());
  if (entry == nullptr) return;
  // dims_of gives an empty tensor_dims for any name that all_tensor_dims does not hold.
  record_context context{record,
                         node,
                         [&shapes](const std::string& name) {
                           const auto found = shapes.all_tensor_dims.find(name);
                           return found == shapes.all_tensor_dims.end() ? tensor_dims{}
                                                                        : found->second;
                         },
                         {}};
  if (TakesWeights(node.op_type())) {
    // Stored so that ApplyConv, ApplyGemm and ApplyMatMul size the record from the constant's dims
    // rather than from the dims of the raw input name.
    context.weights = graph.TraceWeightName(context.Input(1));
    // The weights and bias join the node's tensor map, known or not.
    tensor_dims_map& tensors = shapes.node_tensor_dims[graph_node];
    // Operand 2 is the bias. A missing input comes back from Input as "" and is skipped.
    // operator[] creates the node's map on first use and inserts each name even when its dims are
    // empty.
    for (const std::string& name : {context.weights, context.Input(2)}) {
      if (!name.empty()) tensors[name] = context.dims_of(name);
    }
  }
  // When the text runs short, each read falls back to the default its caller passes.
  param_reader read(text);
  entry->apply(read, context);
}
