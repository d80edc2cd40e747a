// Convolution, pooling and Pad: kernel, stride and padding.

#include <algorithm>
#include <span>

#include "attributes/operator_params.h"
#include "constants/tensor_values.h"
#include "refusal_tail.h"

namespace {

// A Pad folds into the layer after it as that layer's padding.
constexpr char kZeroPaddingOnly[] =
    "a Pad folds into the layer after it as zero padding only, and ";

// Each axis keeps its padding before the input, where its first window
// starts. Padding after the input is kept only as a mark, taken from an axis
// without padding before it, where it decides whether the last windows may
// run past the input (kernel_axis.h).
void ApplyExplicitPads(onnx_node& record, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
  record.pad_top = top;
  record.pad_left = left;
  record.pad_end = left == 0 && right != 0 ? right : (top == 0 && bottom != 0 ? bottom : 0);
}

struct axis_pads {
  std::int32_t before;
  std::int32_t after;
};

// auto_pad's padding along one axis: enough for ceil(n / s) windows, split
// evenly, the odd one after the input (SAME_UPPER) or before it (SAME_LOWER).
axis_pads SamePads(std::int64_t size, std::int64_t kernel, std::int64_t stride, bool upper) {
  const std::int64_t windows = (size + stride - 1) / stride;
  const std::int64_t total = std::max<std::int64_t>((windows - 1) * stride + kernel - size, 0);
  const std::int64_t before = upper ? total / 2 : total - total / 2;
  return {static_cast<std::int32_t>(before), static_cast<std::int32_t>(total - before)};
}

// ceil_mode's extra last window along one axis, as the padding after the
// input it reaches into: the same windows as the end pads PyTorch writes for
// ceil_mode at opset 9, so both forms take one path through the kit.
std::int32_t CeilModeEndPad(std::int64_t size, std::int64_t begin, std::int64_t end,
                            std::int64_t kernel, std::int64_t stride) {
  const std::int64_t span = size + begin + end - kernel;
  if (span < 0 || span % stride == 0) return 0;
  const std::int64_t windows = span / stride + 2;
  return static_cast<std::int32_t>((windows - 1) * stride + kernel - (size + begin + end));
}

// Pads of a Pad node: begin and end values per axis, outermost first.
void WritePads(std::span<const std::int64_t> v, param_writer& text) {
  std::int64_t top = 0, left = 0, bottom = 0, right = 0;
  if (v.size() == 4) top = v[0], left = v[1], bottom = v[2], right = v[3];
  if (v.size() == 6) top = v[2], left = v[3], bottom = v[4], right = v[5];
  if (v.size() == 8) top = v[2], left = v[3], bottom = v[6], right = v[7];
  for (const std::int64_t value : {left, top, right, bottom})
    text.Int(static_cast<std::int32_t>(value));
}

void ApplyKernel(param_reader& read, record_context& context, bool is_conv) {
  onnx_node& record = context.record;
  std::int32_t kw = read.Int(0), kh = read.Int(0);
  const std::int32_t sw = read.Int(1), sh = read.Int(1);
  const std::int32_t pl = read.Int(0), pt = read.Int(0), pr = read.Int(0), pb = read.Int(0);
  const std::string auto_pad = read.Word("NOTSET");
  const std::int32_t ceil_mode = read.Int(0);
  const std::int32_t group = read.Int(1);
  read.Int(1);
  read.Int(1);
  read.Int(0);  // storage_order
  const std::int32_t count_include_pad = read.Int(0);
  if (is_conv) {
    // Without kernel_shape the weights give the kernel.
    const std::vector<std::int32_t> weights = context.dims_of(context.weights);
    if (kw == 0 && weights.size() > 3) kh = weights[2], kw = weights[3];
  }
  record.pad_top = record.pad_left = record.pad_end = 0;
  // auto_pad's amounts follow from the input's size; where it is unknown the
  // kernel's half stands for them.
  const std::vector<std::int32_t> input = context.dims_of(context.Input(0));
  const bool same = auto_pad == "SAME_UPPER" || auto_pad == "SAME_LOWER";
  const bool sized =
      input.size() >= 2 && input[input.size() - 2] > 0 && input.back() > 0 && sh > 0 && sw > 0;
  if (same && sized) {
    const bool upper = auto_pad == "SAME_UPPER";
    const axis_pads rows = SamePads(input[input.size() - 2], kh, sh, upper);
    const axis_pads columns = SamePads(input.back(), kw, sw, upper);
    ApplyExplicitPads(record, columns.before, rows.before, columns.after, rows.after);
  } else if (auto_pad == "SAME_UPPER") {
    record.pad_top = kh % 2 != 0 ? kh / 2 : 0;
    record.pad_left = kw % 2 != 0 ? kw / 2 : 0;
    record.pad_end = kh % 2 == 0 ? kh / 2 : (kw % 2 == 0 ? kw / 2 : 0);
  } else if (auto_pad == "SAME_LOWER") {
    record.pad_top = kh / 2;
    record.pad_left = kw / 2;
  } else if (auto_pad == "NOTSET" && ceil_mode != 0 && sized) {
    const std::int32_t extra_rows = CeilModeEndPad(input[input.size() - 2], pt, pb, kh, sh);
    const std::int32_t extra_columns = CeilModeEndPad(input.back(), pl, pr, kw, sw);
    ApplyExplicitPads(record, pl, pt, pr + extra_columns, pb + extra_rows);
  } else if (auto_pad == "NOTSET") {
    ApplyExplicitPads(record, pl, pt, pr, pb);
  }
  record.kernel_width = kw;
  record.kernel_height = kh;
  record.stride_width = sw;
  record.stride_height = sh;
  record.count_include_pad = count_include_pad;
  record.group = group;
}

}  // namespace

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
      // Three dimensions compile plane by plane only when the window and
      // its step stay within one depth plane.
      if (v.size() == 3 && v[0] != 1) {
        return context.RefuseOperator(
            READER_MODEL_ERROR, "a 3-D window compiles plane by plane only when its " + name +
                                    " along the depth is 1, and this one is " + ValueListText(v));
      }
      if (v.size() == 3) h = v[1], w = v[2];
    } else if (name == "pads") {
      if (v.size() == 4) pad_t = v[0], pad_l = v[1], pad_b = v[2], pad_r = v[3];
      // Three dimensions: the begins of depth, height, width, then their ends.
      if (v.size() == 6 && (v[0] != 0 || v[3] != 0)) {
        return context.RefuseOperator(
            READER_MODEL_ERROR,
            "a 3-D window compiles plane by plane only without padding along the depth, and "
            "its pads are " +
                ValueListText(v));
      }
      if (v.size() == 6) pad_t = v[1], pad_l = v[2], pad_b = v[4], pad_r = v[5];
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
      const bool unit = (v.size() == 2 && v[0] == 1 && v[1] == 1) ||
                        (v.size() == 3 && v[1] == 1 && v[2] == 1) ||
                        (v.size() != 2 && v.size() != 3);
      if (!unit)
        return context.Refuse(
            "ERROR: Unsupported dilation in conv layer. ", READER_INVALID_ARGUMENT,
            "dilations must be 1 (windows of adjacent values), they are " + ValueListText(v));
    }
  }
  for (const std::int64_t value :
       {kernel_w, kernel_h, stride_w, stride_h, pad_l, pad_t, pad_r, pad_b}) {
    text.Int(static_cast<std::int32_t>(value));
  }
  text.Word(auto_pad)
      .Int(static_cast<std::int32_t>(ceil_mode))
      .Int(static_cast<std::int32_t>(group));
  text.Int(1).Int(1).Int(static_cast<std::int32_t>(storage_order));
  text.Int(static_cast<std::int32_t>(count_include_pad));
  return READER_OK;
}

void ApplyConv(param_reader& read, record_context& context) { ApplyKernel(read, context, true); }

void ApplyPool(param_reader& read, record_context& context) { ApplyKernel(read, context, false); }

std::int32_t RenderPad(gate_context& context, param_writer& text) {
  const onnx::NodeProto& node = context.node;
  // Only zero padding folds into the following layer.
  for (const auto& attribute : node.attribute()) {
    if (attribute.name() == "mode" && attribute.has_s() && attribute.s() != "constant") {
      return context.RefuseOperator(
          READER_MODEL_ERROR, kZeroPaddingOnly + ("this one is mode '" + attribute.s() + "'"));
    }
    if (attribute.name() == "value" && attribute.has_f() && attribute.f() != 0.0f) {
      return context.RefuseOperator(
          READER_MODEL_ERROR,
          kZeroPaddingOnly + ("this one pads with " + std::to_string(attribute.f())));
    }
  }
  if (node.input_size() > 2 && !node.input(2).empty()) {
    const onnx::TensorProto* value = context.find_constant(node.input(2));
    if (value == nullptr || !TensorIsAllZero(*value)) {
      return context.RefuseOperator(
          READER_MODEL_ERROR,
          kZeroPaddingOnly + ("this one pads with '" + node.input(2) + "', " +
                              (value == nullptr ? "which the graph computes" : "which is not 0")));
    }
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
    const auto pads = tensor != nullptr ? TensorIntegers(*tensor) : std::nullopt;
    if (!pads) {
      return context.RefuseOperator(READER_MODEL_ERROR,
                                    "a Pad takes its pads as a constant, and '" + node.input(1) +
                                        "' is computed by the graph");
    }
    WritePads(*pads, text);
    return READER_OK;
  }
  WritePads({}, text);
  return READER_OK;
}

void ApplyPad(param_reader& read, record_context& context) {
  const std::int32_t left = read.Int(0), top = read.Int(0), right = read.Int(0),
                     bottom = read.Int(0);
  ApplyExplicitPads(context.record, left, top, right, bottom);
}
