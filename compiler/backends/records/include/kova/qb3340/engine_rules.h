#pragma once

// What the QB3340 network engine runs, in one place: the packing variants
// of its convolution and pooling steps and what fits its bank slices and
// work buffers; what each kind applies and reads (its activations, a 1 x 1
// tensor) is in its row of block_kinds.h. The compiler refuses at compile
// time every record these rules refuse, and the engine emulator runs
// exactly what they accept, so a model that compiles also loads.
//
// Each check answers null when the engine runs the record, else the word of
// the record field that stops it, for "Wrong <field> in <Kind> Block".
//
// Standard headers only.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kova/qb3340/block_kinds.h"
#include "kova/qb3340/config_block.h"
#include "kova/qb3340/plane_layout.h"

namespace kova::qb3340 {

inline constexpr std::uint32_t kSliceFloats = 32768;             // one bank slice
inline constexpr std::uint32_t kWorkBufferFloats = 0x1ff00 / 4;  // one work buffer
// The engine's memory: the model, two sets of results, the two input
// planes and every layer's data lie in it.
inline constexpr std::uint64_t kEngineMemoryFloats = 0x1ffff000 / 4;

// Sources one block reads at most, counted after the channel Concats it
// reads are replaced by their own sources.
inline constexpr int kMaxBlockSources = 10;

// Concat axes: channels (never run: readers take its sources), rows (not
// run) and columns (two operands' rows joined).
inline constexpr std::int32_t kChannelAxis = 0;
inline constexpr std::int32_t kWidthAxis = 2;

// How a kernel window meets the padding.
enum class WindowPadding {
  kNone,         // no padding
  kAllSides,     // the same padding on every side
  kRowsOnly,     // above and below only
  kColumnsOnly,  // left and right only
  kRightBottom,  // one column on the right and one row below
};

// The convolution's packing variants. stride 0: any stride.
struct ConvolutionVariant {
  const char* name;
  std::int32_t kernel_width, kernel_height;
  WindowPadding padding;
  std::int32_t stride;
  bool twice_as_wide_input;  // the input exactly twice as wide as the output
  bool even_output;          // an even output width
};

inline constexpr ConvolutionVariant kConvolutionVariants[] = {
    {"MakeItems_1x1", 1, 1, WindowPadding::kNone, 1, false, false},
    {"MakeItems_1x1_stride2", 1, 1, WindowPadding::kNone, 2, false, false},
    {"MakeItemsNoPad_3", 3, 3, WindowPadding::kNone, 0, false, false},
    {"MakeItemsPad_Stride1_3", 3, 3, WindowPadding::kAllSides, 1, false, false},
    {"MakeItemsStride2_3", 3, 3, WindowPadding::kAllSides, 2, true, false},
    {"MakeItemsNoPad_5", 5, 5, WindowPadding::kNone, 0, false, false},
    {"MakeItemsPad_Stride1_5", 5, 5, WindowPadding::kAllSides, 1, false, false},
    {"MakeItemsNoPad_7", 7, 7, WindowPadding::kNone, 0, false, false},
    {"MakeItemsStride2_7", 7, 7, WindowPadding::kAllSides, 2, true, true},
    {"MakeItemsNoPad_11", 11, 11, WindowPadding::kNone, 0, false, false},
    {"MakeItemsPad_Stride1_1x7", 1, 7, WindowPadding::kRowsOnly, 1, false, false},
    {"MakeItemsPad_Stride1_7x1", 7, 1, WindowPadding::kColumnsOnly, 1, false, false},
    {"MakeItemsPad_Stride1_1x3", 1, 3, WindowPadding::kRowsOnly, 1, false, false},
    {"MakeItemsPad_Stride1_3x1", 3, 1, WindowPadding::kColumnsOnly, 1, false, false},
    {"MakeItemsNoPad_Stride1_5x1", 5, 1, WindowPadding::kNone, 1, false, false},
};

constexpr WindowPadding PaddingOf(std::int32_t pad_w, std::int32_t pad_h) {
  if (pad_w == 0 && pad_h == 0) return WindowPadding::kNone;
  if (pad_w == 0) return WindowPadding::kRowsOnly;
  if (pad_h == 0) return WindowPadding::kColumnsOnly;
  return WindowPadding::kAllSides;
}

// A row matches when its kernel, padding and stride do; a square kernel
// padded on all sides is padded alike on all of them.
constexpr bool Matches(const ConvolutionVariant& v, const ConvolutionFields& c) {
  const WindowPadding padding = PaddingOf(c.pad_w, c.pad_h);
  return v.kernel_width == c.kernel_width && v.kernel_height == c.kernel_height &&
         v.padding == padding && (padding != WindowPadding::kAllSides || c.pad_w == c.pad_h) &&
         c.stride_w == c.stride_h && (v.stride == 0 ? c.stride_w >= 1 : c.stride_w == v.stride);
}

constexpr const ConvolutionVariant* FindConvolutionVariant(const ConvolutionFields& c) {
  for (const ConvolutionVariant& v : kConvolutionVariants) {
    if (Matches(v, c)) return &v;
  }
  return nullptr;
}

// Null when a packing variant runs the convolution's geometry, else the
// field that stops it.
constexpr const char* ConvolutionRefusal(const ConvolutionFields& c) {
  // A padded side is padded by the kernel's half, so windows stay centred.
  const auto half = [](std::int32_t pad, std::int32_t kernel) {
    return pad == 0 || pad == (kernel - 1) / 2;
  };
  if (!half(c.pad_w, c.kernel_width) || !half(c.pad_h, c.kernel_height)) return "pad";
  const ConvolutionVariant* v = FindConvolutionVariant(c);
  if (v == nullptr) {
    bool kernel_known = false, padding_known = false;
    for (const ConvolutionVariant& row : kConvolutionVariants) {
      if (row.kernel_width != c.kernel_width || row.kernel_height != c.kernel_height) continue;
      kernel_known = true;
      padding_known = padding_known || row.padding == PaddingOf(c.pad_w, c.pad_h);
    }
    return !kernel_known ? "kernel_size" : !padding_known ? "pad" : "stride";
  }
  // The stride-2 packings pair every output column with two input columns.
  if (v->twice_as_wide_input && std::int64_t{c.width} != 2 * std::int64_t{c.out_width})
    return "Width";
  if (v->even_output && c.out_width % 2 != 0) return "Out Width";
  if (!AppliesActivation(kConvolutionBlock, c.use_relu)) return "use_relu";
  // The record pads each side alike before and after: a window that meets
  // padding after the input only (one more output row or column) is not
  // one the engine runs.
  const auto side = [](std::int64_t input, std::int64_t kernel, std::int64_t stride,
                       std::int64_t pad) { return (input + 2 * pad - kernel) / stride + 1; };
  if (side(c.width, c.kernel_width, c.stride_w, c.pad_w) != c.out_width ||
      side(c.height, c.kernel_height, c.stride_h, c.pad_h) != c.out_height) {
    return "pad";
  }
  return nullptr;
}

// The pooling variants: the engine's code for each, its window and stride.
struct PoolingVariant {
  std::int32_t code;
  std::int32_t kernel_w, kernel_h, stride_w, stride_h;
  WindowPadding padding;
};

inline constexpr PoolingVariant kMaxPoolingVariants[] = {
    {0, 3, 3, 2, 2, WindowPadding::kNone},        {2, 2, 2, 2, 2, WindowPadding::kNone},
    {3, 2, 2, 1, 1, WindowPadding::kNone},        {6, 2, 1, 2, 1, WindowPadding::kNone},
    {1, 3, 3, 2, 2, WindowPadding::kAllSides},    {4, 2, 2, 1, 1, WindowPadding::kRightBottom},
    {5, 2, 2, 2, 2, WindowPadding::kRightBottom}, {7, 3, 3, 2, 2, WindowPadding::kRightBottom},
};

// Windows of 3 x 3 divide by 9, of 8 x 8 multiply by 1/64.
inline constexpr PoolingVariant kAvgPoolingVariants[] = {
    {0, 3, 3, 2, 2, WindowPadding::kNone},
    {2, 3, 3, 1, 1, WindowPadding::kNone},
    {3, 8, 8, 8, 8, WindowPadding::kNone},
    {1, 3, 3, 1, 1, WindowPadding::kAllSides},
};

template <std::size_t N>
constexpr const PoolingVariant* FindPoolingVariant(const PoolingVariant (&table)[N],
                                                   std::int32_t kernel_w, std::int32_t kernel_h,
                                                   std::int32_t stride_w, std::int32_t stride_h,
                                                   WindowPadding padding) {
  for (const PoolingVariant& v : table) {
    if (v.kernel_w == kernel_w && v.kernel_h == kernel_h && v.stride_w == stride_w &&
        v.stride_h == stride_h && v.padding == padding) {
      return &v;
    }
  }
  return nullptr;
}

// A max pooling's padding: none, the same on all sides, or one column and
// row after the input.
constexpr WindowPadding MaxPoolingPadding(const S_MaxPoolingHeader& h) {
  if (h.pad != 0) return WindowPadding::kAllSides;
  return h.pad_right_bottom != 0 ? WindowPadding::kRightBottom : WindowPadding::kNone;
}

constexpr const PoolingVariant* FindMaxPoolingVariant(const S_MaxPoolingHeader& h) {
  // pad holds a padding only when both sides have it alike.
  if (h.pad_w != h.pad || h.pad_h != h.pad) return nullptr;
  return FindPoolingVariant(kMaxPoolingVariants, h.kernel_w, h.kernel_h, h.stride_w, h.stride_h,
                            MaxPoolingPadding(h));
}

// The average pooling's windows are square; padding after the input is
// never added, so no window may reach it. Without the padding in the count
// the border correction knows windows of one row or column of padding only.
constexpr const PoolingVariant* FindAvgPoolingVariant(const S_AvgPoolingHeader& h) {
  const WindowPadding padding = h.pad != 0 ? WindowPadding::kAllSides : WindowPadding::kNone;
  if (padding == WindowPadding::kAllSides && h.count_include_pad == 0 && h.pad != 1) return nullptr;
  return FindPoolingVariant(kAvgPoolingVariants, h.kernel_size, h.kernel_size, h.stride, h.stride,
                            padding);
}

// The plane geometry of a pooling and the tiles it runs in: each tile's
// input rows (padded as the variant pads) are staged in one slice and its
// output rows computed into another.
struct PoolingPlan {
  std::uint64_t row_length = 0;    // floats of a staged row
  std::int64_t tile_out_rows = 0;  // output rows per tile; 0: the geometry does not fit
};

constexpr PoolingPlan PlanPooling(const PoolingVariant& v, std::int32_t pad, std::int64_t width,
                                  std::int64_t height, std::int64_t out_width,
                                  std::int64_t out_height) {
  PoolingPlan plan;
  if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0) return plan;
  const std::int64_t extra = v.padding == WindowPadding::kAllSides      ? 2 * std::int64_t{pad}
                             : v.padding == WindowPadding::kRightBottom ? 1
                                                                        : 0;
  // Windows stay on real rows and columns or on the padding the variant adds.
  if ((out_height - 1) * v.stride_h + v.kernel_h > height + extra ||
      (out_width - 1) * v.stride_w + v.kernel_w > width + extra) {
    return plan;
  }
  const auto even_width = static_cast<std::int64_t>(Even(static_cast<std::uint64_t>(width)));
  plan.row_length = static_cast<std::uint64_t>(
      v.padding == WindowPadding::kAllSides ? even_width + 2 * std::int64_t{pad}
      : v.padding == WindowPadding::kRightBottom
          ? static_cast<std::int64_t>(Even(static_cast<std::uint64_t>(width) + 1))
          : even_width);
  const auto rows_in_slice = static_cast<std::int64_t>(kSliceFloats / plan.row_length);
  std::int64_t n = 0;
  if (v.padding == WindowPadding::kAllSides) {
    n = v.kernel_h == 3 && v.stride_h == 2 ? (rows_in_slice - 2 * std::int64_t{pad} - 1) / 2 + 1
                                           : rows_in_slice - 2 * std::int64_t{pad};
  } else {
    n = (rows_in_slice - v.kernel_h) / v.stride_h + 1;
  }
  const std::int64_t rows = std::min(n, out_height);
  const std::int64_t in_rows = (rows - 1) * v.stride_h + v.kernel_h;
  const auto even_out_width =
      static_cast<std::int64_t>(Even(static_cast<std::uint64_t>(out_width)));
  // A tile inside its slice, its output rows inside theirs.
  if (n <= 0 || static_cast<std::uint64_t>(in_rows) * plan.row_length > kSliceFloats ||
      static_cast<std::uint64_t>(rows * even_out_width) > kSliceFloats) {
    return plan;
  }
  plan.tile_out_rows = rows;
  return plan;
}

// Null when `variant` (found in `table`) runs the pooling's geometry, else
// the field that stops it: a window or stride of no variant, a padding
// none has for it, or a plane its tiles do not hold.
template <std::size_t N>
constexpr const char* PoolingRefusal(const PoolingVariant* variant,
                                     const PoolingVariant (&table)[N], std::int32_t kernel_w,
                                     std::int32_t kernel_h, std::int32_t stride_w,
                                     std::int32_t stride_h, std::int32_t pad, std::int64_t width,
                                     std::int64_t height, std::int64_t out_width,
                                     std::int64_t out_height) {
  if (variant == nullptr) {
    return FindPoolingVariant(table, kernel_w, kernel_h, stride_w, stride_h,
                              WindowPadding::kNone) == nullptr
               ? "kernel_size"
               : "pad";
  }
  return PlanPooling(*variant, pad, width, height, out_width, out_height).tile_out_rows == 0
             ? "Width"
             : nullptr;
}

constexpr const char* MaxPoolingRefusal(const S_MaxPoolingHeader& h) {
  return PoolingRefusal(FindMaxPoolingVariant(h), kMaxPoolingVariants, h.kernel_w, h.kernel_h,
                        h.stride_w, h.stride_h, h.pad, h.width, h.height, h.out_width,
                        h.out_height);
}

constexpr const char* AvgPoolingRefusal(const S_AvgPoolingHeader& h) {
  return PoolingRefusal(FindAvgPoolingVariant(h), kAvgPoolingVariants, h.kernel_size, h.kernel_size,
                        h.stride, h.stride, h.pad, h.width, h.height, h.out_width, h.out_height);
}

// The element-wise blocks stage whole rows in a slice.
constexpr bool RowFitsSlice(std::int64_t width) {
  return width > 0 && Even(static_cast<std::uint64_t>(width)) <= kSliceFloats;
}

// Global average pooling and upsampling stage a whole plane in a slice.
constexpr bool PlaneFitsSlice(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 &&
         Round64(Even(static_cast<std::uint64_t>(width)) * static_cast<std::uint64_t>(height)) <=
             kSliceFloats;
}

constexpr const char* UpsampleRefusal(const S_UpsamleHeader& h) {
  const std::int64_t f = h.stride;
  if (f < 1 || h.out_width != f * h.width || h.out_height != f * h.height) return "stride";
  if (!PlaneFitsSlice(h.width, h.height) ||
      PlaneFloats(static_cast<std::uint64_t>(std::max(h.out_width, 0)),
                  static_cast<std::uint64_t>(std::max(h.out_height, 0))) > kSliceFloats) {
    return "Width";
  }
  return nullptr;
}

// A dense block's input vector lies in one work buffer and a chunk of its
// rows in two slices.
constexpr const char* DenseRefusal(const FilterChunks& c) {
  if (c.row_words <= 0 || static_cast<std::uint64_t>(c.row_words) > kWorkBufferFloats)
    return "Width";
  if (std::int64_t{c.chunk_filters} * c.row_words > 2 * static_cast<std::int64_t>(kSliceFloats)) {
    return "n_filters";
  }
  return nullptr;
}

// One LSTM step's vectors and gate values lie in one slice.
constexpr bool LstmStepFitsSlice(std::int64_t input_size, std::int64_t hidden_size) {
  return 22 * static_cast<std::int64_t>(Even(static_cast<std::uint64_t>(hidden_size))) +
             static_cast<std::int64_t>(Even(static_cast<std::uint64_t>(input_size))) <=
         static_cast<std::int64_t>(kSliceFloats);
}

}  // namespace kova::qb3340
