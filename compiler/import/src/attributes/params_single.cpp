// Operators with at most a few single attributes.

#include <sstream>
#include <string>

#include "attributes/operator_params.h"

namespace {

// Concat and Flatten axes move from NCHW numbering to channels 0, rows 1,
// columns 2.
std::int32_t RecordAxis(std::int32_t axis, std::size_t rank) {
  // A negative axis wraps first. Rank 5 shifts down by 2 and rank 4 by 1, so rank 4 axis -3
  // becomes 1 and then 0, the channels; rank 2 always gives 0, and any other rank passes the axis
  // through.
  const auto r = static_cast<std::int32_t>(rank);
  if (axis < 0) axis += r;
  if (r == 5) return axis - 2;
  if (r == 4) return axis - 1;
  if (r == 2) return 0;
  return axis;
}

// "['Sigmoid', 'Relu']": names as a rule quotes them.
std::string QuotedList(const google::protobuf::RepeatedPtrField<std::string>& names) {
  std::string text = "[";
  // The separator is added only once text holds more than "[", so {"Sigmoid", "Relu"} gives
  // "['Sigmoid', 'Relu']".
  for (const std::string& name : names) text += (text.size() > 1 ? ", '" : "'") + name + "'";
  return text + "]";
}

}  // namespace

// The last attribute with this name that holds an int wins, narrowed to 32 bits; with none,
// fallback is returned.
std::int32_t IntAttribute(const onnx::NodeProto& node, std::string_view name,
                          std::int32_t fallback) {
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == name && attribute.has_i())
      fallback = static_cast<std::int32_t>(attribute.i());
  }
  return fallback;
}

// As IntAttribute: the last named float wins, else fallback.
float FloatAttribute(const onnx::NodeProto& node, std::string_view name, float fallback) {
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == name && attribute.has_f()) fallback = attribute.f();
  }
  return fallback;
}

// For operators without parameters: nothing is written, and ApplyNothing reads nothing.
std::int32_t RenderNothing(gate_context&, param_writer&) { return READER_OK; }

void ApplyNothing(param_reader&, record_context&) {}

// Always refuses, whatever the node's attributes.
std::int32_t RenderLrn(gate_context& context, param_writer&) {
  return context.RefuseOperator(
      READER_INVALID_ARGUMENT,
      "the kit has no layer for LRN (local response normalisation): leave it out, or compile a "
      "network without it");
}

// One int is written per "axis" attribute; with none, nothing is written and ApplyConcat reads its
// default of 0, while Flatten defaults to 1.
std::int32_t RenderConcat(gate_context& context, param_writer& text) {
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() == "axis" && attribute.has_i())
      text.Int(static_cast<std::int32_t>(attribute.i()));
  }
  return READER_OK;
}

void ApplyConcat(param_reader& read, record_context& context) {
  // Concat converts the axis by the rank of its output shape, Flatten below by that of input 0.
  context.record.axis = RecordAxis(read.Int(0), context.dims_of(context.Output()).size());
}

std::int32_t RenderFlatten(gate_context& context, param_writer& text) {
  text.Int(IntAttribute(context.node, "axis", 1));
  return READER_OK;
}

void ApplyFlatten(param_reader& read, record_context& context) {
  context.record.axis = RecordAxis(read.Int(0), context.dims_of(context.Input(0)).size());
}

std::int32_t RenderLeakyRelu(gate_context& context, param_writer& text) {
  text.Float(FloatAttribute(context.node, "alpha", 0.01f));
  return READER_OK;
}

void ApplyLeakyRelu(param_reader& read, record_context& context) {
  context.record.activation_alpha = read.Float(0.01f);
}

// The slope count is the first extent of input 1's shape; an unknown shape leaves the record's
// count unchanged.
void ApplyPRelu(param_reader&, record_context& context) {
  const std::vector<std::int32_t> slope = context.dims_of(context.Input(1));
  if (!slope.empty()) context.record.prelu_slope_number = slope[0];
}

std::int32_t RenderBatchNormalization(gate_context& context, param_writer& text) {
  text.Float(FloatAttribute(context.node, "epsilon", 0.00001f));
  return READER_OK;
}

void ApplyBatchNormalization(param_reader& read, record_context& context) {
  context.record.bn_epsilon = read.Float(0.00001f);
}

std::int32_t RenderCast(gate_context& context, param_writer& text) {
  text.Int(IntAttribute(context.node, "to", 0));
  return READER_OK;
}

void ApplyCast(param_reader& read, record_context& context) {
  context.record.cast_to = read.Int(0);
}

// The records carry an LSTM of the operator's default form only: a layout,
// a clip, coupled gates or other activations would be computed without them,
// and a direction other than the operator's three or a hidden size below 1
// is no LSTM at all.
std::string LstmFormMisfit(const onnx::NodeProto& node) {
  // Returns a description of the first attribute, in attribute order, that misfits, or "" when all
  // fit; a clip misfits whatever its value.
  for (const auto& attribute : node.attribute()) {
    const std::string& name = attribute.name();
    if (name == "clip") {
      std::ostringstream clip;
      clip << "clip " << attribute.f();
      return clip.str();
    }
    if (name == "direction" && attribute.s() != "forward" && attribute.s() != "reverse" &&
        attribute.s() != "bidirectional") {
      return "direction '" + attribute.s() + "'";
    }
    if ((name == "hidden_size" && attribute.i() < 1) ||
        ((name == "layout" || name == "input_forget") && attribute.i() != 0)) {
      return name + " " + std::to_string(attribute.i());
    }
    if (name == "activations") {
      // Positions 0, 3, ... must be Sigmoid and all others Tanh, one triple per direction, so the
      // six-name list for bidirectional, Sigmoid, Tanh, Tanh, Sigmoid, Tanh, Tanh, passes.
      for (int k = 0; k < attribute.strings_size(); ++k) {
        if (attribute.strings(k) != (k % 3 == 0 ? "Sigmoid" : "Tanh"))
          return "activations " + QuotedList(attribute.strings());
      }
    }
  }
  return "";
}

std::int32_t RenderLstm(gate_context& context, param_writer& text) {
  // Run before direction is decoded, so the loop below only meets the three known words.
  if (const std::string misfit = LstmFormMisfit(context.node); !misfit.empty()) {
    return context.Refuse(
        "ERROR: Unsupported attribute in LSTM layer. ", READER_INVALID_ARGUMENT,
        "the kit runs an LSTM of the operator's default form: no clip, layout 0 (sequence "
        "first), input_forget 0, activations Sigmoid, Tanh, Tanh, a direction of 'forward', "
        "'reverse' or 'bidirectional' and a hidden_size of 1 or more; this one has " +
            misfit);
  }
  // Codes are forward 0, reverse 1 and bidirectional 2; no direction attribute leaves 0.
  std::int32_t direction = 0;
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() != "direction" || !attribute.has_s()) continue;
    if (attribute.s() == "forward") direction = 0;
    if (attribute.s() == "reverse") direction = 1;
    if (attribute.s() == "bidirectional") direction = 2;
  }
  // hidden_size is written as -1 when absent, the same default ApplyLstm reads.
  text.Int(IntAttribute(context.node, "hidden_size", -1)).Int(direction);
  return READER_OK;
}

void ApplyLstm(param_reader& read, record_context& context) {
  context.record.lstm_hidden_size = read.Int(-1);
  context.record.lstm_direction = read.Int(0);
}

std::int32_t RenderArgMaxMin(gate_context& context, param_writer& text) {
  // Written as axis, keepdims, select_last_index, the order ApplyArgMaxMin reads them back.
  text.Int(IntAttribute(context.node, "axis", 0)).Int(IntAttribute(context.node, "keepdims", 0));
  text.Int(IntAttribute(context.node, "select_last_index", 0));
  return READER_OK;
}

void ApplyArgMaxMin(param_reader& read, record_context& context) {
  context.record.axis = read.Int(0);
  context.record.keepdims = read.Int(0);
  context.record.select_last_index = read.Int(0);
}
