// The operator gate: which ONNX operators the reader translates, and the
// attributes each one hands on to its record, rendered as a parameter text.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string_view>

#include "onnx_class.h"
#include "param_text.h"
#include "tensor_values.h"

namespace {

constexpr std::int32_t kMaxListValues = 5;  // what the records hold

// Carries what a render function needs: the node, a lookup of constant tensors, and the refusal
// text it leaves behind. A render function that fails calls Refuse or RefuseOperator and returns
// its result code; GetNodeParams then moves the refusal into the reader's message.
struct gate_context {
  const onnx::NodeProto& node;
  // Constant tensor (initializer or Constant node output) of a name, or null.
  std::function<const onnx::TensorProto*(const std::string&)> find_constant;
  std::string refusal;

  // Stores the text and passes the code through, so a failing render function can end with a
  // single `return context.Refuse(...)`.
  std::int32_t Refuse(std::string text, std::int32_t result) {
    refusal = std::move(text);
    return result;
  }
  // For an op_type of "Foo" the text reads "ERROR: Unsupported model layer Foo.".
  std::int32_t RefuseOperator(std::int32_t result) {
    return Refuse("ERROR: Unsupported model layer " + node.op_type() + ".", result);
  }
};

using render_function = std::int32_t (*)(gate_context&, param_writer&);

// For operators the gate accepts without parameters; their parameter text stays empty.
std::int32_t RenderNothing(gate_context&, param_writer&) { return READER_OK; }

// Reads every attribute in one pass, so a repeated attribute's last value wins. Two-element and
// three-element kernel and stride lists both keep their last two axes: kernel_shape [3,5,7] gives
// kernel_h 5 and kernel_w 7. Lists of any other length leave the defaults. The text is 15 values:
// kernel w h, stride w h, pads l t r b, auto_pad, ceil_mode, group, 1, 1, storage_order,
// count_include_pad.
std::int32_t RenderConvOrPool(gate_context& context, param_writer& text) {
  std::int64_t kernel_w = 0, kernel_h = 0, stride_w = 1, stride_h = 1;
  std::int64_t pad_l = 0, pad_t = 0, pad_r = 0, pad_b = 0;
  std::string auto_pad = "NOTSET";
  std::int64_t ceil_mode = 0, group = 1, storage_order = 0, count_include_pad = 0;
  for (const auto& attribute : context.node.attribute()) {
    const std::string& name = attribute.name();
    const auto& v = attribute.ints();
    if (name == "kernel_shape" || name == "strides") {
      std::int64_t& h = name == "strides" ? stride_h : kernel_h;
      std::int64_t& w = name == "strides" ? stride_w : kernel_w;
      if (v.size() == 2) h = v[0], w = v[1];
      if (v.size() == 3) h = v[1], w = v[2];
    } else if (name == "pads") {
      // Four pads arrive as [top, left, bottom, right], which is begin then end for the height and
      // width axes.
      if (v.size() == 4) pad_t = v[0], pad_l = v[1], pad_b = v[2], pad_r = v[3];
      if (v.size() == 6) pad_t = v[2], pad_l = v[3], pad_b = v[4], pad_r = v[5];
    } else if (name == "auto_pad" && attribute.has_s()) {
      auto_pad = attribute.s();
    } else if (name == "ceil_mode" && attribute.has_i()) {
      ceil_mode = attribute.i();
    } else if (name == "count_include_pad" && attribute.has_i()) {
      count_include_pad = attribute.i();
    } else if (name == "group") {
      group = attribute.i();
    } else if (name == "storage_order" && !v.empty()) {
      storage_order = v[0];
    } else if (name == "dilations") {
      // Only unit dilation passes. For lists of two or three values, the last two must both be 1,
      // so [1,2,2] is refused. Lists of any other length, including an empty one, pass unchecked.
      const bool unit = (v.size() == 2 && v[0] == 1 && v[1] == 1) ||
                        (v.size() == 3 && v[1] == 1 && v[2] == 1) ||
                        (v.size() != 2 && v.size() != 3);
      if (!unit) return context.Refuse("ERROR: Unsupported dilation in conv layer. ", READER_INVALID_ARGUMENT);
    }
  }
  // Each value is narrowed to 32 bits by a plain cast. Width comes before height, and the pads are
  // written left, top, right, bottom.
  for (const std::int64_t value : {kernel_w, kernel_h, stride_w, stride_h, pad_l, pad_t, pad_r, pad_b}) {
    text.Int(static_cast<std::int32_t>(value));
  }
  text.Word(auto_pad).Int(static_cast<std::int32_t>(ceil_mode)).Int(static_cast<std::int32_t>(group));
  text.Int(1).Int(1).Int(static_cast<std::int32_t>(storage_order));
  text.Int(static_cast<std::int32_t>(count_include_pad));
  return READER_OK;
}

// Pads of a Pad node: begin and end values per axis, outermost first.
void WritePads(std::span<const std::int64_t> v, param_writer& text) {
  // Eight pads are begin then end over four axes, so height and width sit at 2, 3 and 6, 7. For
  // example, [0,0,1,2,0,0,3,4] writes left 2, top 1, right 4, bottom 3. Lengths not handled here
  // write four zeros.
  std::int64_t top = 0, left = 0, bottom = 0, right = 0;
  if (v.size() == 4) top = v[0], left = v[1], bottom = v[2], right = v[3];
  if (v.size() == 6) top = v[2], left = v[3], bottom = v[4], right = v[5];
  if (v.size() == 8) top = v[2], left = v[3], bottom = v[6], right = v[7];
  for (const std::int64_t value : {left, top, right, bottom}) text.Int(static_cast<std::int32_t>(value));
}

// Refuses any padding that is not constant zero, whether it is set by the mode or value attributes
// or by a constant_value input. The pads are then taken from the "pads" attribute if there is one,
// else from input 1. With neither, four zeros are written.
std::int32_t RenderPad(gate_context& context, param_writer& text) {
  const onnx::NodeProto& node = context.node;
  // Only zero padding folds into the following layer.
  for (const auto& attribute : node.attribute()) {
    if ((attribute.name() == "mode" && attribute.has_s() && attribute.s() != "constant") ||
        (attribute.name() == "value" && attribute.has_f() && attribute.f() != 0.0f)) {
      return context.RefuseOperator(READER_MODEL_ERROR);
    }
  }
  if (node.input_size() > 2 && !node.input(2).empty()) {
    const onnx::TensorProto* value = context.find_constant(node.input(2));
    // A fill value that is not a known constant tensor is refused too, since it cannot be shown to
    // be zero.
    if (value == nullptr || !TensorIsAllZero(*value)) return context.RefuseOperator(READER_MODEL_ERROR);
  }
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == "pads") {
      const std::vector<std::int64_t> pads(attribute.ints().begin(), attribute.ints().end());
      WritePads(pads, text);
      return READER_OK;
    }
  }
  // From opset 11 on the pads arrive as an input, which must be constant.
  if (node.input_size() > 1 && !node.input(1).empty()) {
    const onnx::TensorProto* tensor = context.find_constant(node.input(1));
    // A pads input that is not a known constant, or that TensorIntegers cannot read as integers,
    // is refused.
    const auto pads = tensor != nullptr ? TensorIntegers(*tensor) : std::nullopt;
    if (!pads) return context.RefuseOperator(READER_MODEL_ERROR);
    WritePads(*pads, text);
    return READER_OK;
  }
  WritePads({}, text);
  return READER_OK;
}

// LRN is found in the gate but always refused, and with READER_INVALID_ARGUMENT rather than the
// READER_MODEL_ERROR an unlisted operator gets.
std::int32_t RenderLrn(gate_context& context, param_writer&) {
  return context.RefuseOperator(READER_INVALID_ARGUMENT);
}

// One integer attribute, written only when the node sets it or a default exists.
std::int32_t IntAttribute(const onnx::NodeProto& node, std::string_view name, std::int32_t fallback) {
  // The last attribute with this name that holds an integer wins. Without one, the fallback is
  // returned. The value is narrowed by a plain cast.
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == name && attribute.has_i()) fallback = static_cast<std::int32_t>(attribute.i());
  }
  return fallback;
}

float FloatAttribute(const onnx::NodeProto& node, std::string_view name, float fallback) {
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == name && attribute.has_f()) fallback = attribute.f();
  }
  return fallback;
}

// Writes one value for each "axis" attribute present. A node without one gets an empty text.
std::int32_t RenderConcat(gate_context& context, param_writer& text) {
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() == "axis" && attribute.has_i()) text.Int(static_cast<std::int32_t>(attribute.i()));
  }
  return READER_OK;
}

std::int32_t RenderFlatten(gate_context& context, param_writer& text) {
  text.Int(IntAttribute(context.node, "axis", 1));
  return READER_OK;
}

std::int32_t RenderGemm(gate_context& context, param_writer& text) {
  // Written in the order alpha, beta, transA, transB.
  text.Float(FloatAttribute(context.node, "alpha", 1.0f)).Float(FloatAttribute(context.node, "beta", 1.0f));
  text.Int(IntAttribute(context.node, "transA", 0)).Int(IntAttribute(context.node, "transB", 0));
  return READER_OK;
}

std::int32_t RenderLeakyRelu(gate_context& context, param_writer& text) {
  text.Float(FloatAttribute(context.node, "alpha", 0.01f));
  return READER_OK;
}

std::int32_t RenderBatchNormalization(gate_context& context, param_writer& text) {
  text.Float(FloatAttribute(context.node, "epsilon", 0.00001f));
  return READER_OK;
}

std::int32_t RenderCast(gate_context& context, param_writer& text) {
  text.Int(IntAttribute(context.node, "to", 0));
  return READER_OK;
}

// A list attribute as "n v0 .. v4", unused places holding the fallback.
std::int32_t RenderShortList(gate_context& context, param_writer& text, std::string_view name) {
  std::vector<std::int64_t> values;
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() == name) values.assign(attribute.ints().begin(), attribute.ints().end());
  }
  if (values.size() > kMaxListValues) return context.RefuseOperator(READER_MODEL_ERROR);
  text.Int(static_cast<std::int64_t>(values.size()));
  for (std::size_t i = 0; i < kMaxListValues; ++i) {
    text.Int(i < values.size() ? static_cast<std::int32_t>(values[i]) : -1);
  }
  return READER_OK;
}

std::int32_t RenderTranspose(gate_context& context, param_writer& text) {
  return RenderShortList(context, text, "perm");
}

std::int32_t RenderReduceMean(gate_context& context, param_writer& text) {
  return RenderShortList(context, text, "axes");
}

std::int32_t RenderLstm(gate_context& context, param_writer& text) {
  // Direction codes: 0 forward, 1 reverse, 2 bidirectional. An unknown string keeps the code
  // already set. An absent hidden_size is written as -1.
  std::int32_t direction = 0;
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() != "direction" || !attribute.has_s()) continue;
    if (attribute.s() == "forward") direction = 0;
    if (attribute.s() == "reverse") direction = 1;
    if (attribute.s() == "bidirectional") direction = 2;
  }
  text.Int(IntAttribute(context.node, "hidden_size", -1)).Int(direction);
  return READER_OK;
}

std::int32_t RenderArgMaxMin(gate_context& context, param_writer& text) {
  // Written in the order axis, keepdims, select_last_index, each 0 when the node does not set it.
  text.Int(IntAttribute(context.node, "axis", 0)).Int(IntAttribute(context.node, "keepdims", 0));
  text.Int(IntAttribute(context.node, "select_last_index", 0));
  return READER_OK;
}

// Only the attribute form of the slice lists is read. Unset starts stay 0, unset ends stay
// INT32_MAX, and unset axes stay 0..4. The count is the length of the last of the three lists met.
// For example, starts [1] and ends [3] give "1", then 1 0 0 0 0, then 3 and four INT32_MAX, then 0
// 1 2 3 4.
std::int32_t RenderSlice(gate_context& context, param_writer& text) {
  std::int32_t starts[kMaxListValues] = {0, 0, 0, 0, 0};
  std::int32_t ends[kMaxListValues];
  std::fill(std::begin(ends), std::end(ends), std::numeric_limits<std::int32_t>::max());
  std::int32_t axes[kMaxListValues] = {0, 1, 2, 3, 4};
  std::int64_t count = 0;
  for (const auto& attribute : context.node.attribute()) {
    std::int32_t* group = attribute.name() == "starts" ? starts
                          : attribute.name() == "ends" ? ends
                          : attribute.name() == "axes" ? axes
                                                       : nullptr;
    if (group == nullptr) continue;
    if (attribute.ints_size() > kMaxListValues) return context.RefuseOperator(READER_MODEL_ERROR);
    for (int i = 0; i < attribute.ints_size(); ++i) group[i] = ClampToInt32(attribute.ints(i));
    count = attribute.ints_size();
  }
  text.Int(count);
  for (const std::int32_t* group : {starts, ends, axes}) {
    for (std::int32_t i = 0; i < kMaxListValues; ++i) text.Int(group[i]);
  }
  return READER_OK;
}

// Float to int toward zero, kept within the 32-bit range.
std::int32_t TruncateScale(float value) {
  // The bounds are compared as floats because 2147483647.0f rounds up to 2^31. A value at or past
  // it would overflow the cast, so it is caught here instead. For example, 2.7 gives 2, -2.7 gives
  // -2, 1e10 gives INT32_MAX, and NaN gives 0.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The mode is checked before the scales are counted. For example, scales [1,1,2,2] in nearest mode
// give "4 1 1 2 2 -1 nearest", and a scale of 1.5 is written as 1.
std::int32_t RenderUpsample(gate_context& context, param_writer& text) {
  std::vector<float> scales;
  std::string mode = "nearest";
  for (const auto& attribute : context.node.attribute()) {
    if (attribute.name() == "scales") scales.assign(attribute.floats().begin(), attribute.floats().end());
    if (attribute.name() == "mode" && attribute.has_s()) mode = attribute.s();
  }
  if (mode != "nearest" && mode != "linear") {
    return context.Refuse("ERROR: Unsupported interpolation mode in Upsample layer. ", READER_INVALID_ARGUMENT);
  }
  if (scales.size() > kMaxListValues) return context.RefuseOperator(READER_MODEL_ERROR);
  text.Int(static_cast<std::int64_t>(scales.size()));
  for (std::size_t i = 0; i < kMaxListValues; ++i) text.Int(i < scales.size() ? TruncateScale(scales[i]) : -1);
  text.Word(mode);
  return READER_OK;
}

// The mode is checked as soon as it is read. The other strings pass unchecked. Only attributes are
// rendered, not the scales or sizes inputs.
std::int32_t RenderResize(gate_context& context, param_writer& text) {
  std::int64_t exclude_outside = 0;
  std::string mode = "nearest", nearest_mode = "round_prefer_floor", transformation = "half_pixel";
  for (const auto& attribute : context.node.attribute()) {
    const std::string& name = attribute.name();
    if (name == "exclude_outside" && attribute.has_i()) exclude_outside = attribute.i();
    if (name == "nearest_mode" && attribute.has_s()) nearest_mode = attribute.s();
    if (name == "coordinate_transformation_mode" && attribute.has_s()) transformation = attribute.s();
    if (name == "mode" && attribute.has_s()) {
      mode = attribute.s();
      if (mode != "nearest" && mode != "linear") {
        return context.Refuse("ERROR: Unsupported interpolation mode in Resize layer. ", READER_INVALID_ARGUMENT);
      }
    }
  }
  text.Int(static_cast<std::int32_t>(exclude_outside)).Word(mode).Word(nearest_mode).Word(transformation);
  return READER_OK;
}

struct gate_entry {
  std::string_view op;
  render_function render;
};

// Looked up by an exact, case-sensitive match on op_type alone. Any operator missing from this
// table is refused as an unsupported layer.
constexpr gate_entry kGate[] = {
    {"MaxPool", RenderConvOrPool}, {"AveragePool", RenderConvOrPool},
    {"Conv", RenderConvOrPool}, {"ConvTranspose", RenderConvOrPool},
    {"Pad", RenderPad}, {"LRN", RenderLrn},
    {"Concat", RenderConcat}, {"Flatten", RenderFlatten},
    {"Sub", RenderNothing}, {"Mul", RenderNothing}, {"Div", RenderNothing},
    {"Abs", RenderNothing}, {"Add", RenderNothing}, {"Sum", RenderNothing},
    {"Gemm", RenderGemm},
    {"MatMul", RenderNothing}, {"Dropout", RenderNothing}, {"Relu", RenderNothing},
    {"LeakyRelu", RenderLeakyRelu},
    {"Reshape", RenderNothing}, {"GlobalAveragePool", RenderNothing}, {"Softmax", RenderNothing},
    {"LogSoftmax", RenderNothing}, {"Constant", RenderNothing},
    {"BatchNormalization", RenderBatchNormalization},
    {"Shape", RenderNothing}, {"Gather", RenderNothing}, {"Squeeze", RenderNothing},
    {"Unsqueeze", RenderNothing}, {"Identity", RenderNothing},
    {"Cast", RenderCast},
    {"ReduceProd", RenderNothing}, {"Sigmoid", RenderNothing},
    {"Transpose", RenderTranspose},
    {"LSTM", RenderLstm},
    {"PRelu", RenderNothing}, {"ImageScaler", RenderNothing},
    {"ArgMax", RenderArgMaxMin}, {"ArgMin", RenderArgMaxMin},
    {"ArrayFeatureExtractor", RenderNothing}, {"ZipMap", RenderNothing}, {"Exp", RenderNothing},
    {"Log", RenderNothing}, {"Sqrt", RenderNothing}, {"Reciprocal", RenderNothing},
    {"Ceil", RenderNothing}, {"Floor", RenderNothing}, {"Neg", RenderNothing},
    {"ReduceSum", RenderNothing},
    {"Slice", RenderSlice}, {"Upsample", RenderUpsample}, {"Resize", RenderResize},
    {"Clip", RenderNothing}, {"Pow", RenderNothing},
    {"ReduceMean", RenderReduceMean},
};

// The operators whose input 1 must resolve to a constant tensor before GetNodeParams accepts them.
bool TakesWeights(const std::string& op) {
  return op == "Conv" || op == "ConvTranspose" || op == "Gemm" || op == "MatMul";
}

}  // namespace

std::int32_t onnx_class::GetNodeParams(const onnx::NodeProto& node, std::string& text) {
  // An empty op_type fails without any message text.
  if (node.op_type().empty()) return READER_MODEL_ERROR;
  gate_context context{node,
                       [this](const std::string& name) { return FindConstantTensor(name); },
                       {}};
  param_writer writer;
  std::int32_t result = READER_OK;
  // The weight check runs after a successful render even for operators that render nothing, such
  // as MatMul.
  const auto entry = std::ranges::find(kGate, std::string_view(node.op_type()), &gate_entry::op);
  if (entry == std::end(kGate)) {
    result = context.RefuseOperator(READER_MODEL_ERROR);
  } else {
    result = entry->render(context, writer);
  }
  // The compilers take weights as constants; a weight operand computed by
  // the graph would leave the layer without them.
  if (result == READER_OK && TakesWeights(node.op_type()) && node.input_size() > 1 &&
      context.find_constant(TraceWeightName(node.input(1))) == nullptr) {
    result = context.Refuse("ERROR: Unsupported weights source in " + node.op_type() + " layer.",
                            READER_MODEL_ERROR);
  }
  // On failure the refusal replaces the message and the text argument is left as it was. Only a
  // success hands over the rendered text.
  if (result != READER_OK) {
    ReplaceMessage(context.refusal);
    return result;
  }
  text = std::move(writer.text());
  return READER_OK;
}
