// Pooling blocks: MaxPooling, AvgPooling and GlobalAveragePooling.

#include "qb3340/block_steps.h"

namespace kova {

using namespace qb3340;

namespace {

// Shared by all three pooling kinds: the input plane comes first, then the output plane, whose
// sizes must each be at least 1.
template <class Record>
void ReadPlanes(const onnx_node& node, Record& record, std::string_view kind) {
  ReadInputPlane(node, record, kind, "height");
  record.out_width = AtLeastOne(node.output_width, "Out Width", kind);
  record.even_out_width = static_cast<std::int32_t>(Even(record.out_width));
  record.out_height = AtLeastOne(node.output_height, "Out Height", kind);
}

// The value both sides share, or 0 when they differ.
std::int32_t Shared(std::int32_t along_width, std::int32_t along_height) {
  // Equal sides give their value, and unequal sides give 0: strides 2 and 2 give 2, and strides 2
  // and 1 give 0.
  return along_width == along_height ? along_width : 0;
}

}  // namespace

// MaxPooling keeps separate width and height values for its kernel, stride and pad. The shared
// fields are 0 where the two sides differ, and MaxPoolingRefusal decides what the engine accepts.
void KOVA_QB3340_Loader::BuildMaxPooling(const onnx_node& node) {
  constexpr std::string_view kKind = "MaxPooling";
  auto& record =
      AppendRecord<S_MaxPoolingHeader>(node, kMaxPoolingBlock, "S_MaxPoolingHeader", kKind, false);
  ReadPlanes(node, record, kKind);
  record.kernel_w = AtLeastOne(node.kernel_width, "kernel_w", kKind);
  record.kernel_h = AtLeastOne(node.kernel_height, "kernel_h", kKind);
  record.kernel_size = Shared(record.kernel_w, record.kernel_h);
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  record.stride_w = AtLeastOne(node.stride_width, "stride_w", kKind);
  record.stride_h = AtLeastOne(node.stride_height, "stride_h", kKind);
  record.stride = Shared(record.stride_w, record.stride_h);
  record.pad_w = NotNegative(node.pad_left, "pad_w", kKind);
  record.pad_h = NotNegative(node.pad_top, "pad_h", kKind);
  record.pad = Shared(record.pad_w, record.pad_h);
  // The right and bottom padding is one value, taken from pad_end, and it must not be negative.
  record.pad_right_bottom = NotNegative(node.pad_end, "pad_right_bottom", kKind);
  // The true flag tells PoolingRule the record is a max pooling, and the rule text is built only
  // when there is a refusal.
  const char* refused = MaxPoolingRefusal(record);
  ThrowIfRefused(refused, kKind,
                 refused == nullptr ? ""
                                    : PoolingRule(refused, true, record.kernel_w, record.kernel_h,
                                                  record.stride_w, record.stride_h, record.pad,
                                                  record.pad_right_bottom, record.width));
  FinishBlock(record.func);
}

// The block has one kernel side, one stride and one pad: a window that
// differs along width and height is refused rather than run square.
void KOVA_QB3340_Loader::BuildAvgPooling(const onnx_node& node) {
  constexpr std::string_view kKind = "AvgPooling";
  auto& record =
      AppendRecord<S_AvgPoolingHeader>(node, kAvgPoolingBlock, "S_AvgPoolingHeader", kKind, false);
  ReadPlanes(node, record, kKind);
  // The record has one value for both sides of each.
  const auto alike = [](std::string_view what, std::int32_t width, std::int32_t height) {
    return "an average pooling's " + std::string(what) +
           " must be the same along width and height, and it is " + std::to_string(width) +
           " and " + std::to_string(height);
  };
  // The width side passes AtLeastOne before the heights are compared, so a 0-wide window throws on
  // its size, not on a mismatch.
  record.kernel_size = AtLeastOne(node.kernel_width, "kernel_size", kKind);
  ThrowIf(node.kernel_height != node.kernel_width, WrongText("kernel_size", kKind),
          alike("window", node.kernel_width, node.kernel_height));
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  record.stride = AtLeastOne(node.stride_width, "stride", kKind);
  ThrowIf(node.stride_height != node.stride_width, WrongText("stride", kKind),
          alike("stride", node.stride_width, node.stride_height));
  record.pad = NotNegative(node.pad_left, "pad", kKind);
  ThrowIf(node.pad_top != node.pad_left, WrongText("pad", kKind),
          alike("padding", node.pad_left, node.pad_top));
  record.pad_right_bottom = NotNegative(node.pad_end, "pad_right_bottom", kKind);
  // count_include_pad is stored as given, as long as it is not negative.
  record.count_include_pad = NotNegative(node.count_include_pad, "count_include_pad", kKind);
  const char* refused = AvgPoolingRefusal(record);
  // For an average pooling, PoolingRule gets the one kernel size and stride for both sides, with
  // the false flag.
  ThrowIfRefused(
      refused, kKind,
      refused == nullptr
          ? ""
          : PoolingRule(refused, false, record.kernel_size, record.kernel_size, record.stride,
                        record.stride, record.pad, record.pad_right_bottom, record.width));
  FinishBlock(record.func);
}

// GlobalAveragePooling reads its planes and channel count and then checks that each channel's
// plane fits one slice.
void KOVA_QB3340_Loader::BuildGlobalAveragePooling(const onnx_node& node) {
  constexpr std::string_view kKind = "GlobalAveragePooling";
  auto& record = AppendRecord<S_GlobalAveragePoolingHeader>(
      node, kGlobalAveragePoolingBlock, "S_GlobalAveragePoolingHeader", kKind, false);
  ReadInputPlane(node, record, kKind, "height");
  record.out_height = AtLeastOne(node.output_height, "height", kKind);
  record.out_width = AtLeastOne(node.output_width, "Out Width", kKind);
  // For example a 7x5 plane takes 8 x 5 = 40 words before Round64, since each row is rounded up to
  // even.
  record.n_in_channels = AtLeastOne(node.input_channels, "n_in_channels", kKind);
  // Each channel's plane is averaged in one slice.
  ThrowIf(!PlaneFitsSlice(record.width, record.height), WrongText("Width", kKind),
          "each channel's plane is averaged in one slice of " + std::to_string(kSliceFloats) +
              " floats, and a " + std::to_string(record.width) + "x" +
              std::to_string(record.height) + " plane takes " +
              std::to_string(Round64(Even(std::int64_t{record.width}) * record.height)) +
              " (rows rounded up to even): feed the network a smaller input, or pool it first");
  FinishBlock(record.func);
}

}  // namespace kova
