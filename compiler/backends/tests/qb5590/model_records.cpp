/*
 * Builds the node records and network descriptions that tests feed to the back-end, and compiles
 * them into an image. Inputs and the node helpers fill only the fields each kind of record needs.
 * Constants owns the weight arrays those records point at. Compile runs the loader and copies its
 * image out.
 */
#include "model_records.h"

#include "qb5590/loader.h"
#include "qb5590/node_source.h"
#include "src/model_buffer.h"

namespace kova::qb5590_test {

network_info Inputs(std::initializer_list<network_input_shape> shapes) {
  network_info info{};
  // Shapes are stored in order and counted in input_count.
  for (const network_input_shape& shape : shapes) info.inputs[info.input_count++] = shape;
  return info;
}

onnx_node Node(layer_type type, std::initializer_list<std::int32_t> sources) {
  onnx_node node;
  node.type = type;
  // Operands keep their order, and sources_number counts them.
  for (std::int32_t source : sources) node.sources[node.sources_number++] = source;
  node.keep = 1;
  return node;
}

onnx_node Conv(std::int32_t source, std::int32_t input_channels, std::int32_t filters,
               std::int32_t kernel, std::int32_t stride, std::int32_t pad) {
  onnx_node node = Node(CONV, {source});
  node.input_channels = input_channels;
  node.output_channels = filters;
  // The kernel is square and the stride is the same both ways; padding is set only on the top and
  // left.
  node.kernel_width = node.kernel_height = kernel;
  node.stride_width = node.stride_height = stride;
  node.pad_top = node.pad_left = pad;
  node.group = 1;
  // For example, 4 filters over 3 channels with a 3 x 3 kernel need 4 x 3 x 3 x 3 = 108 weights.
  // No weights pointer is set here, so callers set it.
  node.weights_number = filters * input_channels * kernel * kernel;
  return node;
}

onnx_node Pool(layer_type type, std::int32_t source, std::int32_t kernel, std::int32_t stride) {
  onnx_node node = Node(type, {source});
  node.kernel_width = node.kernel_height = kernel;
  node.stride_width = node.stride_height = stride;
  return node;
}

onnx_node Dense(std::int32_t source, std::int32_t width, std::int32_t height, std::int32_t channels,
                std::int32_t outputs) {
  onnx_node node = Node(DENSE, {source});
  node.input_width = width;
  node.input_height = height;
  node.input_channels = channels;
  node.output_channels = outputs;
  node.weights_number = width * height * channels * outputs;
  return node;
}

const float* Constants::Make(std::size_t count, float first) {
  std::vector<float> values(count);
  // Values count up from first: count 3 with first 1 gives 1, 2, 3.
  for (std::size_t i = 0; i < count; ++i) values[i] = first + static_cast<float>(i);
  arrays.push_back(std::move(values));
  return arrays.back().data();
}

CompileResult Compile(const network_info& info, const std::vector<onnx_node>& nodes,
                      bool multi_unit) {
  CompileResult result;
  qb5590::RecordNodeSource source(nodes);
  std::uint32_t* image = nullptr;
  std::uint32_t size = 0;
  try {
    KOVA_QB5590_Loader loader;
    loader.BuildFromNodes(info, source, multi_unit, &image, &size);
  } catch (const KOVA_QB5590_Loader::Exc& failure) {
    result.code = failure.code;
    result.message = failure.what();
    return result;
  }
  result.words.assign(image, image + size);
  // The loader's image is copied out first, then released with FreeModelWords.
  FreeModelWords(image);
  return result;
}

}  // namespace kova::qb5590_test
