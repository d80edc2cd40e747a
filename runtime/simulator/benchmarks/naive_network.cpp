/*
 * Evaluates an ONNX graph in float32 with plain loops. The constructor converts every initializer
 * to a NaiveTensor once. Run then seeds the first graph input, walks the nodes in stored order,
 * dispatches on op_type to the helpers above, stores each node's first output under its name, and
 * returns the tensor named by the first graph output. Layouts are row-major NCHW with batch 1, or
 * 1 x features. Any op or attribute outside the handled subset throws runtime_error.
 */
#include "naive_network.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kova::benchmarks {
namespace {

// Product of the dims: an empty list gives 1, and any zero dim gives 0.
std::int64_t Elements(const std::vector<std::int64_t>& dims) {
  std::int64_t count = 1;
  for (std::int64_t d : dims) count *= d;
  return count;
}

// Accepts either encoding of an initializer. raw_data bytes are copied as they are into the float
// buffer, while float_data is copied element by element. In both cases the element count must
// equal the product of dims, or it throws.
NaiveTensor FromProto(const onnx::TensorProto& proto) {
  if (proto.data_type() != onnx::TensorProto::FLOAT)
    throw std::runtime_error(proto.name() + ": not float32");
  NaiveTensor tensor{{proto.dims().begin(), proto.dims().end()}, {}};
  tensor.values.resize(static_cast<std::size_t>(Elements(tensor.dims)));
  if (proto.has_raw_data()) {
    if (proto.raw_data().size() != tensor.values.size() * sizeof(float)) {
      throw std::runtime_error(proto.name() + ": raw data disagrees with its dims");
    }
    std::memcpy(tensor.values.data(), proto.raw_data().data(), proto.raw_data().size());
  } else {
    if (static_cast<std::size_t>(proto.float_data_size()) != tensor.values.size()) {
      throw std::runtime_error(proto.name() + ": float data disagrees with its dims");
    }
    std::copy(proto.float_data().begin(), proto.float_data().end(), tensor.values.begin());
  }
  return tensor;
}

// The first attribute with a matching name wins; `otherwise` is returned when none matches.
std::vector<std::int64_t> Ints(const onnx::NodeProto& node, const std::string& name,
                               std::vector<std::int64_t> otherwise) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return {attribute.ints().begin(), attribute.ints().end()};
  }
  return otherwise;
}

// Reads the attribute's integer field without checking the attribute's type.
std::int64_t Int(const onnx::NodeProto& node, const std::string& name, std::int64_t otherwise) {
  for (const onnx::AttributeProto& attribute : node.attribute()) {
    if (attribute.name() == name) return attribute.i();
  }
  return otherwise;
}

// The window geometry Conv and MaxPool share: square kernels, symmetric or
// begin/end pads, optional ceil rounding with ONNX's rule that the last
// window must start inside the input or its begin padding.
struct Window {
  std::int64_t kernel, stride, pad_top, pad_left, out_height, out_width;
};

// Example with height 224, pads 3/3, kernel 7, stride 2: span = 224 + 6 - 7 = 223, 223 / 2 = 111,
// plus 1 gives 112 rows. pads follow ONNX order (top, left, bottom, right), and only stride index
// 0 is used once both are known equal.
Window WindowOf(const onnx::NodeProto& node, std::int64_t height, std::int64_t width) {
  const std::vector<std::int64_t> kernel = Ints(node, "kernel_shape", {});
  const std::vector<std::int64_t> strides = Ints(node, "strides", {1, 1});
  const std::vector<std::int64_t> pads = Ints(node, "pads", {0, 0, 0, 0});
  const std::vector<std::int64_t> dilations = Ints(node, "dilations", {1, 1});
  if (kernel.size() != 2 || kernel[0] != kernel[1] || strides[0] != strides[1] ||
      dilations != std::vector<std::int64_t>{1, 1}) {
    throw std::runtime_error(node.name() + ": only square undilated windows");
  }
  const bool ceil_mode = Int(node, "ceil_mode", 0) != 0;
  const auto extent = [&](std::int64_t size, std::int64_t begin, std::int64_t end) {
    const std::int64_t span = size + begin + end - kernel[0];
    // Ceil mode rounds the window count up. With size 112, kernel 3, stride 2 and no pads, span is
    // 109: floor gives 54 + 1 = 55 windows, ceil gives 55 + 1 = 56.
    std::int64_t count = (ceil_mode ? (span + strides[0] - 1) / strides[0] : span / strides[0]) + 1;
    // Drops a last window whose start would fall beyond the input and its begin padding, so that
    // it would lie entirely in end padding.
    if (ceil_mode && (count - 1) * strides[0] >= size + begin) --count;
    return count;
  };
  return {kernel[0],
          strides[0],
          pads[0],
          pads[1],
          extent(height, pads[0], pads[2]),
          extent(width, pads[1], pads[3])};
}

// Assumes batch 1 and weights laid out F x C x K x K. Out-of-range input positions are skipped,
// which equals zero padding. The loops run in f, oy, ox order, so `out` fills y row-major.
NaiveTensor Conv(const onnx::NodeProto& node, const NaiveTensor& x, const NaiveTensor& w,
                 const NaiveTensor* b) {
  if (Int(node, "group", 1) != 1) throw std::runtime_error(node.name() + ": only group 1");
  const std::int64_t channels = x.dims[1], height = x.dims[2], width = x.dims[3],
                     filters = w.dims[0];
  const Window window = WindowOf(node, height, width);
  NaiveTensor y{{1, filters, window.out_height, window.out_width}, {}};
  y.values.resize(static_cast<std::size_t>(Elements(y.dims)));
  float* out = y.values.data();
  for (std::int64_t f = 0; f < filters; ++f) {
    for (std::int64_t oy = 0; oy < window.out_height; ++oy) {
      for (std::int64_t ox = 0; ox < window.out_width; ++ox) {
        float sum = b ? b->values[f] : 0.0f;
        for (std::int64_t c = 0; c < channels; ++c) {
          for (std::int64_t ky = 0; ky < window.kernel; ++ky) {
            // A negative iy falls in the top padding; the left padding plays the same role for ix
            // below.
            const std::int64_t iy = oy * window.stride + ky - window.pad_top;
            if (iy < 0 || iy >= height) continue;
            for (std::int64_t kx = 0; kx < window.kernel; ++kx) {
              const std::int64_t ix = ox * window.stride + kx - window.pad_left;
              if (ix < 0 || ix >= width) continue;
              sum += x.values[(c * height + iy) * width + ix] *
                     w.values[((f * channels + c) * window.kernel + ky) * window.kernel + kx];
            }
          }
        }
        *out++ = sum;
      }
    }
  }
  return y;
}

// Padded positions are ignored rather than counted as zero. Values are pushed in c, oy, ox order,
// which matches the NCHW layout of y.
NaiveTensor MaxPool(const onnx::NodeProto& node, const NaiveTensor& x) {
  const std::int64_t channels = x.dims[1], height = x.dims[2], width = x.dims[3];
  const Window window = WindowOf(node, height, width);
  NaiveTensor y{{1, channels, window.out_height, window.out_width}, {}};
  y.values.reserve(static_cast<std::size_t>(Elements(y.dims)));
  for (std::int64_t c = 0; c < channels; ++c) {
    for (std::int64_t oy = 0; oy < window.out_height; ++oy) {
      for (std::int64_t ox = 0; ox < window.out_width; ++ox) {
        float largest = -std::numeric_limits<float>::infinity();
        for (std::int64_t ky = 0; ky < window.kernel; ++ky) {
          const std::int64_t iy = oy * window.stride + ky - window.pad_top;
          if (iy < 0 || iy >= height) continue;
          for (std::int64_t kx = 0; kx < window.kernel; ++kx) {
            const std::int64_t ix = ox * window.stride + kx - window.pad_left;
            if (ix >= 0 && ix < width)
              largest = std::max(largest, x.values[(c * height + iy) * width + ix]);
          }
        }
        y.values.push_back(largest);
      }
    }
  }
  return y;
}

// Each channel's H*W values are contiguous because the batch is 1. Sums are accumulated in float
// before dividing by the plane size.
NaiveTensor GlobalAveragePool(const NaiveTensor& x) {
  const std::int64_t channels = x.dims[1], plane = x.dims[2] * x.dims[3];
  NaiveTensor y{{1, channels, 1, 1}, {}};
  for (std::int64_t c = 0; c < channels; ++c) {
    float sum = 0.0f;
    for (std::int64_t i = 0; i < plane; ++i) sum += x.values[c * plane + i];
    y.values.push_back(sum / static_cast<float>(plane));
  }
  return y;
}

// alpha = beta = 1, B given as output x input (transB = 1).
NaiveTensor Gemm(const onnx::NodeProto& node, const NaiveTensor& a, const NaiveTensor& b,
                 const NaiveTensor& c) {
  if (Int(node, "transB", 0) != 1 || Int(node, "transA", 0) != 0)
    throw std::runtime_error(node.name() + ": only transB");
  // a is read as 1 x inputs, and row o of b holds output o's weights. c is indexed per output, so
  // it needs at least `outputs` values.
  const std::int64_t inputs = a.dims[1], outputs = b.dims[0];
  NaiveTensor y{{1, outputs}, {}};
  for (std::int64_t o = 0; o < outputs; ++o) {
    float sum = c.values[o];
    for (std::int64_t i = 0; i < inputs; ++i) sum += a.values[i] * b.values[o * inputs + i];
    y.values.push_back(sum);
  }
  return y;
}

NaiveTensor ConcatChannels(const onnx::NodeProto& node,
                           const std::vector<const NaiveTensor*>& parts) {
  if (Int(node, "axis", 0) != 1)
    throw std::runtime_error(node.name() + ": only channel concatenation");
  // Appending whole buffers yields a channel concatenation only because the batch is 1: each
  // part's NCHW buffer is then one block of its channels. Height and width are taken from the
  // first part.
  NaiveTensor y{parts[0]->dims, {}};
  y.dims[1] = 0;
  for (const NaiveTensor* part : parts) {
    y.dims[1] += part->dims[1];
    y.values.insert(y.values.end(), part->values.begin(), part->values.end());
  }
  return y;
}

}  // namespace

// Initializers are keyed by name; a repeated name keeps the last one.
NaiveNetwork::NaiveNetwork(onnx::ModelProto model) : model_(std::move(model)) {
  for (const onnx::TensorProto& initializer : model_.graph().initializer()) {
    constants_[initializer.name()] = FromProto(initializer);
  }
}

NaiveTensor NaiveNetwork::Run(const std::vector<float>& planar_input) const {
  const onnx::GraphProto& graph = model_.graph();
  std::map<std::string, NaiveTensor> tensors;
  std::vector<std::int64_t> input_dims;
  // Symbolic dims read as dim_value 0, which makes the element count 0, so the size check below
  // rejects any non-empty input.
  for (const auto& d : graph.input(0).type().tensor_type().shape().dim())
    input_dims.push_back(d.dim_value());
  if (static_cast<std::size_t>(Elements(input_dims)) != planar_input.size())
    throw std::runtime_error("input size");
  tensors[graph.input(0).name()] = {input_dims, planar_input};
  // Results computed during the run shadow initializers of the same name. References into std::map
  // stay valid across later insertions, which lets Concat hold pointers to its inputs.
  const auto find = [&](const std::string& name) -> const NaiveTensor& {
    if (auto it = tensors.find(name); it != tensors.end()) return it->second;
    if (auto it = constants_.find(name); it != constants_.end()) return it->second;
    throw std::runtime_error("no tensor " + name);
  };
  for (const onnx::NodeProto& node : graph.node()) {
    const std::string& kind = node.op_type();
    NaiveTensor y;
    if (kind == "Conv") {
      y = Conv(node, find(node.input(0)), find(node.input(1)),
               node.input_size() > 2 ? &find(node.input(2)) : nullptr);
    } else if (kind == "Relu") {
      // Copies the input, then clamps negatives in place.
      y = find(node.input(0));
      for (float& v : y.values) v = std::max(v, 0.0f);
    } else if (kind == "MaxPool") {
      y = MaxPool(node, find(node.input(0)));
    } else if (kind == "Add") {
      y = find(node.input(0));
      const NaiveTensor& other = find(node.input(1));
      // Only element counts are compared, not shapes; the result keeps the first input's dims.
      if (other.values.size() != y.values.size())
        throw std::runtime_error(node.name() + ": only same-shape Add");
      for (std::size_t i = 0; i < y.values.size(); ++i) y.values[i] += other.values[i];
    } else if (kind == "Concat") {
      std::vector<const NaiveTensor*> parts;
      for (const std::string& input : node.input()) parts.push_back(&find(input));
      y = ConcatChannels(node, parts);
    } else if (kind == "GlobalAveragePool") {
      y = GlobalAveragePool(find(node.input(0)));
    } else if (kind == "Flatten") {
      y = find(node.input(0));
      // The whole tensor, batch included, becomes one row of features; the values are left
      // untouched.
      y.dims = {1, Elements(y.dims)};
    } else if (kind == "Gemm") {
      y = Gemm(node, find(node.input(0)), find(node.input(1)), find(node.input(2)));
    } else {
      throw std::runtime_error("the naive reference does not run " + kind);
    }
    // Only each node's first output is stored, and a name produced twice keeps the later result.
    tensors[node.output(0)] = std::move(y);
  }
  // Returns a copy of the result, since `tensors` is local to this call.
  return find(graph.output(0).name());
}

}  // namespace kova::benchmarks
