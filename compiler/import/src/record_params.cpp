// Record fields from a node's parameter text and from the shapes of its
// weight and constant operands.

#include "onnx_class.h"
#include "param_text.h"

namespace {

using dims = std::vector<std::int32_t>;

// Symmetric padding keeps one value per axis; padding after the last row
// and column alone becomes pad_end.
void ApplyExplicitPads(onnx_node& record, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom) {
  // A nonzero top or left wins, else bottom or right is used. Pads (left 1, top 1, right 2, bottom
  // 2) give pad_top 1 and pad_left 1.
  record.pad_top = top != 0 ? top : bottom;
  record.pad_left = left != 0 ? left : right;
  record.pad_end = 0;
  // Only when all padding comes after (left and top zero, right and bottom nonzero) does it move
  // to pad_end, taking right. (0, 0, 1, 1) gives pad_end 1 with no top or left.
  if (left == 0 && right != 0 && top == 0 && bottom != 0) {
    record.pad_top = record.pad_left = 0;
    record.pad_end = right;
  }
}

// Element count of a constant operand as the layer kinds read it.
std::int32_t OperandCount(const dims& d, bool matmul) {
  // A scalar counts as one value, and a 1-D operand as its length.
  if (d.empty()) return 1;
  if (d.size() == 1) return d[0];
  if (d.size() == 2 && d[0] == 1 && d[1] == 1) return 1;
  // A 4-D operand that is 1 x 1 in its last two axes counts its second dim, so {1, 64, 1, 1} gives
  // 64.
  if (d.size() == 4 && d[2] == 1 && d[3] == 1) return d[1];
  if (matmul && d.size() == 3 && d[1] == 1 && d[2] == 1) return d[0];
  // Any other shape counts every element, so {2, 3} gives 6.
  std::int64_t product = 1;
  for (const std::int32_t dim : d) product *= dim;
  return static_cast<std::int32_t>(product);
}

void ApplyConvOrPool(onnx_node& record, param_reader& read, const dims& weights, bool is_conv) {
  // Each read takes the next field in turn, falling back to its default. Discarded reads such as
  // ceil_mode keep group and count_include_pad in their own places.
  std::int32_t kw = read.Int(0), kh = read.Int(0);
  const std::int32_t sw = read.Int(1), sh = read.Int(1);
  const std::int32_t pl = read.Int(0), pt = read.Int(0), pr = read.Int(0), pb = read.Int(0);
  const std::string auto_pad = read.Word("NOTSET");
  read.Int(0);  // ceil_mode
  const std::int32_t group = read.Int(1);
  read.Int(1);
  read.Int(1);
  read.Int(0);  // storage_order
  const std::int32_t count_include_pad = read.Int(0);
  // A Conv without kernel_shape takes the kernel from its weight's last two dims: {64, 3, 7, 5}
  // gives kh 7 and kw 5.
  if (is_conv && kw == 0 && weights.size() > 3) kh = weights[2], kw = weights[3];
  record.pad_top = record.pad_left = record.pad_end = 0;
  if (auto_pad == "SAME_UPPER") {
    // An odd kernel pads kernel / 2 on top or left, and an even one puts kernel / 2 in pad_end,
    // with height taking precedence. kh 3, kw 3 gives top 1, left 1, end 0; kh 4, kw 3 gives top
    // 0, left 1, end 2.
    record.pad_top = kh % 2 != 0 ? kh / 2 : 0;
    record.pad_left = kw % 2 != 0 ? kw / 2 : 0;
    record.pad_end = kh % 2 == 0 ? kh / 2 : (kw % 2 == 0 ? kw / 2 : 0);
  } else if (auto_pad == "SAME_LOWER") {
    // Padding goes before, rounded down, so kh 4 gives pad_top 2.
    record.pad_top = kh / 2;
    record.pad_left = kw / 2;
  } else if (auto_pad == "NOTSET") {
    // VALID, and any word not matched here, leaves all three paddings at the zero set above.
    ApplyExplicitPads(record, pl, pt, pr, pb);
  }
  record.kernel_width = kw;
  record.kernel_height = kh;
  record.stride_width = sw;
  record.stride_height = sh;
  record.count_include_pad = count_include_pad;
  record.group = group;
}

void ApplyDenseSizes(onnx_node& record, const dims& w, bool gemm, bool trans_b) {
  const auto unit_sizes = [&record](bool inputs_too) {
    if (inputs_too) record.input_width = record.input_height = 1;
    record.output_width = record.output_height = 1;
  };
  // A 2-D weight is read as inputs by outputs, swapped when Gemm has transB. {512, 10} gives 512
  // in and 10 out, or 10 in and 512 out with transB.
  if (w.size() == 2) {
    record.input_channels = w[0];
    record.output_channels = w[1];
    if (gemm && trans_b) record.input_channels = w[1], record.output_channels = w[0];
    unit_sizes(true);
  } else if (w.size() == 3) {
    record.input_channels = w[0];
    if (gemm) {
      if (trans_b) record.input_channels = w[1];
      record.output_channels = w[2];
      unit_sizes(true);
    }
  } else if (w.size() == 4) {
    // A 4-D weight supplies input height and width from w[1] and w[2], so only the output sizes
    // are reset to 1.
    record.input_channels = w[0];
    record.output_channels = w[3];
    record.input_width = w[2];
    record.input_height = w[1];
    if (gemm && trans_b) record.input_channels = w[1], record.output_channels = w[0];
    unit_sizes(false);
  }
}

// Concat and Flatten axes move from NCHW numbering to channels 0, rows 1,
// columns 2.
std::int32_t RecordAxis(std::int32_t axis, std::size_t rank) {
  const auto r = static_cast<std::int32_t>(rank);
  // A negative axis first counts from the end: axis -1 of rank 4 becomes 3, then 2, the columns.
  if (axis < 0) axis += r;
  if (r == 5) return axis - 2;
  if (r == 4) return axis - 1;
  // Rank 2 maps every axis to 0; other ranks, including 3 and an unknown rank 0, keep the axis as
  // it is.
  if (r == 2) return 0;
  return axis;
}

template <typename Field>
void SetFromWord(Field& field, const std::string& word, std::initializer_list<const char*> words) {
  // code tracks the position in words, so the field gets the index of the matching word, such as 2
  // for "cubic"; an unlisted word leaves the field unchanged.
  std::int32_t code = 0;
  for (const char* candidate : words) {
    if (word == candidate) field = code;
    ++code;
  }
}

}  // namespace

void onnx_class::ApplyNodeParams(const onnx::NodeProto& node, const std::string& text,
                                 std::int32_t position) {
  // Returns before any indexing, so a negative position never touches work_nodes or
  // graph_node_indices.
  if (position < 0) return;
  onnx_node& record = work_nodes[position];
  tensor_dims_map& tensors = node_tensor_dims[graph_node_indices[position]];
  const auto dims_of = [this](const std::string& name) {
    const auto found = all_tensor_dims.find(name);
    // An unknown tensor yields empty dims. OperandCount counts such a tensor as 1, and
    // ApplyDenseSizes leaves the sizes untouched.
    return found == all_tensor_dims.end() ? dims{} : found->second;
  };
  const auto input = [&node](int i) { return i < node.input_size() ? node.input(i) : std::string(); };
  const std::string& op = node.op_type();
  const std::string a = input(0);
  const std::string y = node.output_size() > 0 ? node.output(0) : std::string();
  const bool weighted = op == "Conv" || op == "ConvTranspose" || op == "Gemm" || op == "MatMul";
  // The weight name is traced back through Identity and Cast, so dims_of finds the shape of the
  // stored weight rather than an intermediate tensor.
  const std::string b1 = weighted ? TraceWeightName(input(1)) : input(1);
  const std::string b2 = input(2);
  if (weighted) {
    for (const std::string& name : {b1, b2}) {
      // The weight and bias dims go into this node's tensor map; a missing input leaves an empty
      // name and is skipped.
      if (!name.empty()) tensors[name] = dims_of(name);
    }
  }
  param_reader read(text);

  if (op == "MaxPool" || op == "AveragePool" || op == "Conv" || op == "ConvTranspose") {
    ApplyConvOrPool(record, read, dims_of(b1), op == "Conv" || op == "ConvTranspose");
  } else if (op == "Pad") {
    const std::int32_t left = read.Int(0), top = read.Int(0), right = read.Int(0), bottom = read.Int(0);
    ApplyExplicitPads(record, left, top, right, bottom);
  } else if (op == "Gemm" || op == "MatMul") {
    bool trans_b = false;
    // MatMul always keeps 1. For Gemm the fourth field sets trans_b, and transpose_weights becomes
    // 1 - flag, so a flag of 1 gives 0.
    record.transpose_weights = 1;
    if (op == "Gemm") {
      read.Float(1.0f);
      read.Float(1.0f);
      read.Int(0);
      const std::int32_t flag = read.Int(0);
      trans_b = flag == 1;
      record.transpose_weights = 1 - flag;
    }
    ApplyDenseSizes(record, dims_of(b1), op == "Gemm", trans_b);
    if (op == "MatMul") record.weights_number = OperandCount(dims_of(b1), true);
  } else if (op == "Mul" || op == "Add" || op == "Sub" || op == "Div" || op == "Pow") {
    // The count comes from the second operand's own dims, untraced, so a {1, 64, 1, 1} addend
    // gives 64.
    record.weights_number = OperandCount(dims_of(input(1)), false);
  } else if (op == "LSTM") {
    record.lstm_hidden_size = read.Int(-1);
    record.lstm_direction = read.Int(0);
  } else if (op == "PRelu") {
    const dims slope = dims_of(input(1));
    // The slope count is its first dim; an unknown slope leaves prelu_slope_number as it was.
    if (!slope.empty()) record.prelu_slope_number = slope[0];
  } else if (op == "Transpose") {
    const std::int32_t n = read.Int(0);
    std::int32_t perm[5];
    // Five perm slots are always read, each with -1 as its default.
    for (std::int32_t& p : perm) p = read.Int(-1);
    record.transpose_perm_number = n;
    std::copy(std::begin(perm), std::end(perm), record.transpose_perm);
    if (n > 2) {
      // Only the last three axes stay; a 4-D NCHW to NHWC perm becomes 1, 2, 0.
      record.transpose_perm_number = 3;
      // For n 5, the last three entries lose 2, so {0, 1, 3, 4, 2} becomes 1, 2, 0.
      for (std::int32_t k = 0; k < 3; ++k) record.transpose_perm[k] = perm[n - 3 + k] - (n - 3);
    }
  } else if (op == "ReduceMean") {
    record.shape_number = read.Int(0);
    for (std::int32_t& axis : record.shape) axis = read.Int(-1);
  } else if (op == "Slice") {
    const std::int32_t n = read.Int(0);
    // Fifteen fields follow n in groups of five: starts, then ends, then axes.
    std::int32_t starts[5], ends[5], axes[5];
    for (std::int32_t* group : {starts, ends, axes}) {
      for (std::int32_t i = 0; i < 5; ++i) group[i] = read.Int(0);
    }
    record.slice_starts_number = n;
    const auto rank = static_cast<std::int32_t>(dims_of(a).size());
    for (std::int32_t i = 0; i < n; ++i) {
      // Only axes 2 and 3 are recorded. A negative axis counts from the input rank, so -1 of rank
      // 4 is 3, and the step here is always 1.
      const std::int32_t axis = axes[i] < 0 ? axes[i] + rank : axes[i];
      if (axis == 2) {
        record.slice_on_height = 1;
        record.slice_step_h = 1;
        record.slice_start_h = starts[i];
        record.slice_end_h = ends[i];
      } else if (axis == 3) {
        record.slice_on_width = 1;
        record.slice_step_w = 1;
        record.slice_start_w = starts[i];
        record.slice_end_w = ends[i];
      }
    }
  } else if (op == "Upsample") {
    const std::int32_t n = read.Int(0);
    std::int32_t scales[5];
    for (std::int32_t& s : scales) s = read.Int(-1);
    const std::string mode = read.Word("nearest");
    if (n >= 1) {
      // The last listed scale is taken, so scales {1, 1, 2, 2} give 2.
      record.scale = scales[n - 1];
    } else {
      // Scales given as an input: the factor is what the shapes show.
      const dims in = dims_of(a), out = dims_of(y);
      // Integer division of the last dims, so a width of 13 grown to 26 gives 2; an unknown shape
      // or a zero width gives 0.
      record.scale = !in.empty() && !out.empty() && in.back() != 0 ? out.back() / in.back() : 0;
    }
    record.upsample_mode = mode == "linear" ? 1 : 0;
    // 3 is the position of "asymmetric" in the coordinate_transformation_mode word list used for
    // Resize below.
    record.coordinate_transformation_mode = 3;
  } else if (op == "Resize") {
    record.exclude_outside = read.Int(0);
    SetFromWord(record.resize_mode, read.Word("nearest"), {"nearest", "linear", "cubic"});
    SetFromWord(record.nearest_mode, read.Word("round_prefer_floor"),
                {"round_prefer_floor", "round_prefer_ceil", "floor", "ceil"});
    SetFromWord(record.coordinate_transformation_mode, read.Word("half_pixel"),
                {"half_pixel", "pytorch_half_pixel", "align_corners", "asymmetric", "tf_crop_and_resize"});
  } else if (op == "Concat" || op == "Flatten") {
    // Concat's axis is mapped by its output's rank and Flatten's by its input's, so Concat axis 1
    // with a 4-D output becomes 0.
    record.axis = RecordAxis(read.Int(0), dims_of(op == "Concat" ? y : a).size());
  } else if (op == "ArgMax" || op == "ArgMin") {
    record.axis = read.Int(0);
    record.keepdims = read.Int(0);
    record.select_last_index = read.Int(0);
  } else if (op == "BatchNormalization") {
    record.bn_epsilon = read.Float(0.00001f);
  } else if (op == "LeakyRelu") {
    record.activation_alpha = read.Float(0.01f);
  } else if (op == "Cast") {
    record.cast_to = read.Int(0);
  }
}
