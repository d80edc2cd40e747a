// Convolution and transposed convolution blocks: the record's sizes, kernel,
// strides, padding and activation; the weight step tiles and packs.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// Every size goes through AtLeastOne, so a zero or negative size throws; even_out_width is the
// output width rounded up to even, so an output 7 wide gives 8.
void ReadOutputPlane(const onnx_node& node, ConvolutionFields& conv, std::string_view kind) {
  conv.out_width = AtLeastOne(node.output_width, "Out Width", kind);
  conv.even_out_width = static_cast<std::int32_t>(Even(conv.out_width));
  conv.out_height = AtLeastOne(node.output_height, "Out Height", kind);
}

// Padding is none or the kernel's half on each side.
std::int32_t ReadPad(std::int32_t pad, std::int32_t kernel_side, const std::string& text) {
  // Only 0 or (kernel - 1) / 2 passes, with integer division: a 3-wide kernel allows 1, a 4-wide
  // kernel also allows 1 since 3 / 2 = 1, and a 1-wide kernel allows only 0; a negative pad always
  // throws.
  KOVA_QB3340_Loader::ThrowIf(
      pad < 0 || (pad != 0 && pad != (kernel_side - 1) / 2), text,
      "padding must be none or half the kernel, (" + std::to_string(kernel_side) + " - 1) / 2 = " +
          std::to_string((kernel_side - 1) / 2) + ", and it is " + std::to_string(pad));
  // The pad is returned as given, so the record stores the node's own value once it has passed.
  return pad;
}

// Shared by BuildConvolution and BuildConvTranspose, so both get the same group, kernel, stride
// and pad rules.
void ReadKernelStridesPads(const onnx_node& node, ConvolutionFields& conv, std::string_view kind) {
  // The engine convolves every filter over all input channels: grouped
  // convolutions are not its kind (0 is a record made without the field).
  KOVA_QB3340_Loader::ThrowIf(
      node.group != 0 && node.group != 1, WrongText("group", kind),
      "the engine convolves every filter over all input channels, so group must be 1, and it "
      "is " +
          std::to_string(node.group) + ": a grouped or depthwise convolution is not its kind");
  // kernel_size stays 0 for a kernel that is not square, such as 3x5, and takes the shared side
  // only when width and height match; kernel_width and kernel_height keep both sides either way.
  conv.kernel_size = 0;
  if (node.kernel_width == node.kernel_height) {
    conv.kernel_size = AtLeastOne(node.kernel_width, "kernel_size", kind);
  }
  conv.kernel_width = AtLeastOne(node.kernel_width, "kernel_width", kind);
  conv.kernel_height = AtLeastOne(node.kernel_height, "kernel_height", kind);
  // The filter count comes from the node's output channels, and the input channel count comes from
  // its input channels.
  conv.n_filters = AtLeastOne(node.output_channels, "n_filters", kind);
  conv.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kind);
  conv.stride_w = AtLeastOne(node.stride_width, "stride_w", kind);
  conv.stride_h = AtLeastOne(node.stride_height, "stride_h", kind);
  // The board steps through the input rows by one stride: differing
  // strides would leave every tile reading the same rows.
  KOVA_QB3340_Loader::ThrowIf(conv.stride_w != conv.stride_h, WrongText("stride", kind),
                              "the engine steps alike along width and height, and the strides "
                              "are " +
                                  std::to_string(conv.stride_w) + " (width) and " +
                                  std::to_string(conv.stride_h) + " (height)");
  // One stride is stored because the check above has already made both sides equal.
  conv.stride = conv.stride_w;
  // Only the left and top pads are read, each checked against its own kernel side.
  conv.pad_w = ReadPad(node.pad_left, node.kernel_width, WrongText("pad_w", kind));
  conv.pad_h = ReadPad(node.pad_top, node.kernel_height, WrongText("pad_h", kind));
  // pad falls to 0 when the two sides differ: a 3x5 kernel with pads 1 and 2 stores pad_w 1, pad_h
  // 2 and pad 0.
  conv.pad = conv.pad_w == conv.pad_h ? conv.pad_w : 0;
}

// The size of a transposed convolution's result along one side.
std::int32_t TransposedSide(std::int32_t input_side, std::int32_t stride, std::int32_t kernel_side,
                            std::int32_t pad, const std::string& text) {
  // The sum is formed in 64 bits so a large input times stride cannot overflow before the range
  // check; for example input 4, stride 2, kernel 3 and pad 1 give (4 - 1) x 2 + 3 - 2 x 1 = 7.
  const std::int64_t side =
      std::int64_t{input_side - 1} * stride + kernel_side - 2 * std::int64_t{pad};
  KOVA_QB3340_Loader::ThrowIf(side < 1 || !FitsInt32(side), text,
                              "the result's side, (input - 1) x stride + kernel - 2 x pad = (" +
                                  std::to_string(input_side) + " - 1) x " + std::to_string(stride) +
                                  " + " + std::to_string(kernel_side) + " - 2 x " +
                                  std::to_string(pad) + " = " + std::to_string(side) +
                                  ", must be from 1 to " +
                                  std::to_string(std::numeric_limits<std::int32_t>::max()));
  // The range check above keeps this narrowing exact.
  return static_cast<std::int32_t>(side);
}

}  // namespace

// The record is appended first, then its fields are read in order: input plane, output plane,
// kernel, strides and pads, then activation. The refusal check runs before PackConvolutionWeights,
// so weights are packed only for a record the engine accepts.
void KOVA_QB3340_Loader::BuildConvolution(const onnx_node& node) {
  constexpr std::string_view kKind = "Convolution";
  auto& record = AppendRecord<S_ConvolutionHeader>(node, kConvolutionBlock, "S_ConvolutionHeader",
                                                   kKind, true);
  ConvolutionFields& conv = record.conv;
  ReadInputPlane(node, conv, kKind, "Height");
  ReadOutputPlane(node, conv, kKind);
  ReadKernelStridesPads(node, conv, kKind);
  ReadActivation(node, kConvolutionBlock, conv, kKind);
  // ConvolutionRefusal returns null when the record is accepted, so ConvolutionRule is called only
  // when there is a reason for it to explain.
  const char* refused = ConvolutionRefusal(conv);
  ThrowIfRefused(refused, kKind, refused == nullptr ? "" : ConvolutionRule(refused, conv));
  PackConvolutionWeights(node, conv);
  FinishBlock(record.func);
}

// The node's input sizes go into width0 and height0, while conv.width and conv.height hold the
// result's side computed by TransposedSide. No refusal check runs here before the weights are
// packed.
void KOVA_QB3340_Loader::BuildConvTranspose(const onnx_node& node) {
  constexpr std::string_view kKind = "ConvTranspose";
  auto& record = AppendRecord<S_ConvTransposeHeader>(node, kConvTransposeBlock,
                                                     "S_ConvTransposeHeader", kKind, true);
  ConvolutionFields& conv = record.conv;
  record.width0 = AtLeastOne(node.input_width, "Width0", kKind);
  record.height0 = AtLeastOne(node.input_height, "Height0", kKind);
  ReadOutputPlane(node, conv, kKind);
  ReadKernelStridesPads(node, conv, kKind);
  // The result side has to come after ReadKernelStridesPads, because it reads the stride, kernel
  // side and pad that function stores.
  conv.width = TransposedSide(record.width0, conv.stride_w, conv.kernel_width, conv.pad_w,
                              WrongText("Width", kKind));
  conv.height = TransposedSide(record.height0, conv.stride_h, conv.kernel_height, conv.pad_h,
                               WrongText("Height", kKind));
  ReadActivation(node, kConvTransposeBlock, conv, kKind);
  PackConvolutionWeights(node, conv);
  FinishBlock(record.func);
}

}  // namespace kova
