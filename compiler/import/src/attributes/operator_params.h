#pragma once

// Per-operator parameters: the gate side renders a node's attributes into
// the parameter text (or refuses the node), the record side reads the text
// back into record fields together with the shapes of the node's operands.
// Each operator family keeps both sides in one file.

#include <onnx/onnx_pb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/param_text.h"
#include "onnx_node.h"

// Values the records hold per list attribute.
constexpr std::int32_t kMaxListValues = 5;

// The rule when a list attribute has more values than a record holds.
inline std::string TooManyValuesRule(std::string_view attribute, std::size_t count) {
  return "a record holds at most " + std::to_string(kMaxListValues) + " values of '" +
         std::string(attribute) + "' (one per axis), and this node gives " + std::to_string(count);
}

struct gate_context {
  const onnx::NodeProto& node;
  // Constant tensor (initializer or Constant node output) of a name, or null.
  std::function<const onnx::TensorProto*(const std::string&)> find_constant;
  std::string refusal;
  // The rule the node breaks, in words, with its value (refusal_tail.h).
  std::string rule;

  std::int32_t Refuse(std::string text, std::int32_t result, std::string broken_rule = "") {
    refusal = std::move(text);
    rule = std::move(broken_rule);
    return result;
  }
  std::int32_t RefuseOperator(std::int32_t result, std::string broken_rule = "") {
    return Refuse("ERROR: Unsupported model layer " + node.op_type() + ".", result,
                  std::move(broken_rule));
  }
};

struct record_context {
  onnx_node& record;
  const onnx::NodeProto& node;
  // Declared dimensions of a tensor; empty when unknown.
  std::function<std::vector<std::int32_t>(const std::string&)> dims_of;
  // Operand 1, traced back to its constant for the layers with weights.
  std::string weights;

  std::string Input(int i) const { return i < node.input_size() ? node.input(i) : std::string(); }
  std::string Output() const { return node.output_size() > 0 ? node.output(0) : std::string(); }
};

using render_function = std::int32_t (*)(gate_context&, param_writer&);
using apply_function = void (*)(param_reader&, record_context&);

// One row per ONNX operator the reader translates: the layer_type its
// records take (UNKNOWN where the graph decides it: the element-wise
// operators by their operands, AveragePool, MatMul and ReduceMean by their
// shapes, and operators that leave no record), and how its attributes
// reach the record.
struct operator_params {
  std::string_view op;
  layer_type kind;
  render_function render;
  apply_function apply;
};

// The operator's row; null for an operator the reader refuses.
const operator_params* FindOperator(std::string_view op);

std::int32_t IntAttribute(const onnx::NodeProto& node, std::string_view name,
                          std::int32_t fallback);
float FloatAttribute(const onnx::NodeProto& node, std::string_view name, float fallback);

std::int32_t RenderNothing(gate_context&, param_writer&);
void ApplyNothing(param_reader&, record_context&);

// Convolution, pooling and Pad.
std::int32_t RenderConvOrPool(gate_context&, param_writer&);
void ApplyConv(param_reader&, record_context&);
void ApplyPool(param_reader&, record_context&);
std::int32_t RenderPad(gate_context&, param_writer&);
void ApplyPad(param_reader&, record_context&);

// Dense layers and element-wise operators with a possible constant.
std::int32_t RenderGemm(gate_context&, param_writer&);
void ApplyGemm(param_reader&, record_context&);
void ApplyMatMul(param_reader&, record_context&);
void ApplyElementWise(param_reader&, record_context&);

// List attributes.
std::int32_t RenderTranspose(gate_context&, param_writer&);
void ApplyTranspose(param_reader&, record_context&);
std::int32_t RenderReduceMean(gate_context&, param_writer&);
void ApplyReduceMean(param_reader&, record_context&);
std::int32_t RenderSlice(gate_context&, param_writer&);
void ApplySlice(param_reader&, record_context&);

// Upsample and Resize.
std::int32_t RenderUpsample(gate_context&, param_writer&);
void ApplyUpsample(param_reader&, record_context&);
std::int32_t RenderResize(gate_context&, param_writer&);
void ApplyResize(param_reader&, record_context&);

// Single attributes.
std::int32_t RenderLrn(gate_context&, param_writer&);
std::int32_t RenderConcat(gate_context&, param_writer&);
void ApplyConcat(param_reader&, record_context&);
std::int32_t RenderFlatten(gate_context&, param_writer&);
void ApplyFlatten(param_reader&, record_context&);
std::int32_t RenderLeakyRelu(gate_context&, param_writer&);
void ApplyLeakyRelu(param_reader&, record_context&);
void ApplyPRelu(param_reader&, record_context&);
std::int32_t RenderBatchNormalization(gate_context&, param_writer&);
void ApplyBatchNormalization(param_reader&, record_context&);
std::int32_t RenderCast(gate_context&, param_writer&);
void ApplyCast(param_reader&, record_context&);
// The attribute that keeps an LSTM from the default form the records
// carry, with its value ("layout 1"); "" when it has that form.
std::string LstmFormMisfit(const onnx::NodeProto& node);
std::int32_t RenderLstm(gate_context&, param_writer&);
void ApplyLstm(param_reader&, record_context&);
std::int32_t RenderArgMaxMin(gate_context&, param_writer&);
void ApplyArgMaxMin(param_reader&, record_context&);
