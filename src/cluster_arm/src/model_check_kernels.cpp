// The rules of the kernel kinds (convolution, average and max pooling):
// the window of the input they read, the padding they fill around it
// before they run and the seams they copy into its margins all lie in the
// input's own buffer, in the rows and columns the compiler gives them. The
// padding counts scale the averages of border windows and the area sizes
// say how much is filled (once at start, for every kernel): each must be
// what the window needs, not merely somewhere inside the window.

#include <cstdint>
#include <optional>

#include "kova/convolution_tiling.h"
#include "model_check_model.h"

namespace kova::model_check {

namespace {

using Padding = ddr::KernelFuncHeader::Padding;

// The depthwise kernel of the vector cores: 3 x 3, one stride both ways.
constexpr std::uint32_t kDepthwiseSide = 3;

bool KernelLimitsFit(const ddr::KernelFuncHeader& kernel) {
  if (kernel.kernel_width == 0 || kernel.kernel_height == 0 || kernel.stride_width == 0 ||
      kernel.stride_height == 0) {
    return false;
  }
  // Pooling kernels are as large as their strides; the window's place in
  // the input's buffer bounds both.
  if (kernel.type != ddr::convolution) return true;
  if (static_cast<const ddr::ConvolutionHeader&>(kernel).is_depthwise != 0 &&
      (kernel.kernel_width != kDepthwiseSide || kernel.kernel_height != kDepthwiseSide ||
       kernel.stride_width != kernel.stride_height)) {
    return false;
  }
  return kernel.kernel_width <= ddr::KernelFuncHeader::MAX_KERNEL_WIDTH &&
         kernel.kernel_height <= ddr::KernelFuncHeader::MAX_KERNEL_HEIGHT &&
         kernel.stride_width <= ddr::KernelFuncHeader::MAX_STRIDE_WIDTH &&
         kernel.stride_height <= ddr::KernelFuncHeader::MAX_STRIDE_HEIGHT;
}

// A pixel of the input's buffer: its stored row and column.
struct Pixel {
  std::int64_t row = 0;
  std::int64_t column = 0;

  bool operator==(const Pixel&) const = default;
};

// The input's buffer, as the kernel reaches it: offsets from `data` in
// floats, and rows relative to the first valid row.
class InputBuffer {
 public:
  explicit InputBuffer(const ddr::FuncHeader& input) : input_(input) {}

  // The pixel `offset` floats from `data` begins, if one does.
  std::optional<Pixel> PixelAt(std::int64_t offset) const {
    // The input's own rows are known to lie in the window: its data offset
    // is far from the limits of i64.
    const std::int64_t start = static_cast<std::int64_t>(DataOffsetFloats(input_)) + offset;
    const std::int64_t channels = input_.aligned_channels;
    if (start < 0 || start % channels != 0) return std::nullopt;
    const std::int64_t pixel = start / channels;
    return Pixel{pixel / input_.substrate_width, pixel % input_.substrate_width};
  }
  // `rows` lines of `columns` pixels from `corner` lie in the buffer.
  bool Holds(const Pixel& corner, std::uint64_t rows, std::uint64_t columns) const {
    return Add(static_cast<std::uint64_t>(corner.column), columns) <= input_.substrate_width &&
           Add(static_cast<std::uint64_t>(corner.row), rows) <= input_.substrate_height;
  }
  // A buffer row relative to the first valid row.
  std::int64_t FromFirstRow(std::int64_t row) const { return row - input_.substrate_top; }
  Pixel AtValidRow(std::int64_t row, std::int64_t column) const {
    return {row + input_.substrate_top, column};
  }

 private:
  const ddr::FuncHeader& input_;
};

// The rows around this unit's rows of the input that the kernel may read:
// seams from the other units, then padding.
struct RowsAround {
  std::int64_t above;
  std::int64_t below;
};

// One area of padding: `padding` rows or columns of it, `height` lines of
// `width` floats from `corner`, lines a buffer line apart.
bool AreaFits(const InputBuffer& buffer, const Padding::Area& area, std::uint64_t lines,
              std::uint64_t floats, const std::optional<Pixel>& corner) {
  if (area.height != lines || area.width != floats || !corner) return false;
  const std::optional<Pixel> placed = buffer.PixelAt(area.offset);
  return placed && *placed == *corner;
}

// The four areas of padding, each what its count and the window need;
// `window_rows` 0 for a window whose rows are not this unit's to fill.
bool PaddingFits(const ddr::KernelFuncHeader& kernel, const ddr::FuncHeader& input,
                 const InputBuffer& buffer, const RowsAround& around,
                 const std::optional<Pixel>& window_corner, std::uint64_t window_rows) {
  const Padding& padding = kernel.padding;
  if (kernel.height == 0) {
    // A unit without rows of the output reads nothing: the compiler leaves
    // its areas empty, and a count alone fills nothing.
    for (const Padding::Area* area :
         {&padding.left_area, &padding.top_area, &padding.right_area, &padding.bottom_area}) {
      if (area->padding != 0 && area->height != 0) return false;
    }
    return true;
  }
  const std::uint64_t channels = input.aligned_channels;
  const std::uint64_t row_floats = Multiply(input.side_width, channels);
  if ((padding.left_area.padding | padding.top_area.padding | padding.right_area.padding |
       padding.bottom_area.padding) != 0 &&
      padding.step != LineFloats(input)) {
    return false;
  }
  const std::int64_t left = input.substrate_left;
  if (padding.top_area.padding != 0) {
    const std::int64_t first = -kernel.top_seam_height - std::int64_t{padding.top_area.padding};
    const Pixel corner = buffer.AtValidRow(first, left);
    if (!AreaFits(buffer, padding.top_area, padding.top_area.padding, row_floats, corner) ||
        !buffer.Holds(corner, padding.top_area.padding, input.side_width)) {
      return false;
    }
  }
  if (padding.bottom_area.padding != 0) {
    const std::int64_t first = std::int64_t{input.height} + kernel.bottom_seam_height;
    const Pixel corner = buffer.AtValidRow(first, left);
    if (!AreaFits(buffer, padding.bottom_area, padding.bottom_area.padding, row_floats, corner) ||
        !buffer.Holds(corner, padding.bottom_area.padding, input.side_width)) {
      return false;
    }
  }
  // The side areas run down the window's rows, from its first: at least as
  // many as it reads, no further than the rows around the input's.
  for (const Padding::Area* area : {&padding.left_area, &padding.right_area}) {
    if (area->padding == 0) continue;
    if (!window_corner) return false;
    const bool is_left = area == &padding.left_area;
    const Pixel corner{window_corner->row,
                       is_left ? window_corner->column : left + std::int64_t{input.side_width}};
    const std::int64_t last_row = buffer.FromFirstRow(corner.row) + std::int64_t{area->height};
    if (area->height < window_rows ||
        (window_rows != 0 && last_row > std::int64_t{input.height} + around.below) ||
        !AreaFits(buffer, *area, area->height, Multiply(area->padding, channels), corner) ||
        !buffer.Holds(corner, area->height, area->padding)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool KernelFits(const Model& model, std::uint32_t unit, const ddr::FuncHeader& header) {
  const auto& kernel = static_cast<const ddr::KernelFuncHeader&>(header);
  const ddr::FuncHeader& input = model.Header(unit, header.input);
  const Padding& padding = kernel.padding;
  // A kernel reads whole pixels of an input that has some.
  if (!KernelLimitsFit(kernel) || input.side_width == 0 || input.aligned_channels == 0)
    return false;
  const std::int64_t bottom_margin = std::int64_t{input.substrate_height} - input.substrate_top -
                                     static_cast<std::int64_t>(input.height);
  // Seams come from the other units of a multi-unit model; a single unit
  // has none to take them from.
  const std::int64_t most_above = model.is_multi_unit ? input.substrate_top : 0;
  const std::int64_t most_below = model.is_multi_unit ? bottom_margin : 0;
  if (kernel.top_seam_height < 0 || kernel.top_seam_height > most_above ||
      kernel.bottom_seam_height < 0 || kernel.bottom_seam_height > most_below) {
    return false;
  }
  const RowsAround around{kernel.top_seam_height + std::int64_t{padding.top_area.padding},
                          kernel.bottom_seam_height + std::int64_t{padding.bottom_area.padding}};

  // The window of this unit's output rows starts in the left padding, on
  // the row of its first output row's windows.
  const InputBuffer buffer(input);
  std::optional<Pixel> window_corner = buffer.PixelAt(kernel.input_offset);
  if (window_corner &&
      window_corner->column + std::int64_t{padding.left_area.padding} != input.substrate_left)
    window_corner.reset();
  // A one-row result of a taller input is cluster 0's: the others'
  // windows may reach past their few rows, even past the buffer, and what
  // they compute is replaced.
  const bool reads_own_rows =
      !(model.is_multi_unit && unit != 0 && header.side_height == 1 && input.side_height > 1);
  std::uint64_t window_rows = 0;
  if (header.height != 0 && header.side_width != 0) {
    if (!window_corner) return false;
    window_rows = Add(Multiply(kernel.stride_height, header.height - 1), kernel.kernel_height);
    const std::uint64_t columns =
        Add(Multiply(kernel.stride_width, header.side_width - 1), kernel.kernel_width);
    const std::uint64_t padded_width =
        Add(Add(input.side_width, padding.left_area.padding), padding.right_area.padding);
    if (columns > padded_width) return false;
    if (!reads_own_rows) {
      const std::uint64_t window =
          LinesFloats(window_rows, LineFloats(input), Multiply(columns, input.aligned_channels));
      if (!model.tensors.HoldsShifted(input.data_address, kernel.input_offset, window))
        return false;
    } else {
      // Otherwise it reads this unit's rows, its seams and its padding.
      const std::int64_t first_row = buffer.FromFirstRow(window_corner->row);
      if (!buffer.Holds(*window_corner, window_rows, columns) || first_row < -around.above ||
          first_row + static_cast<std::int64_t>(window_rows) >
              std::int64_t{input.height} + around.below) {
        return false;
      }
    }
  }
  if (!PaddingFits(kernel, input, buffer, around, window_corner,
                   reads_own_rows ? window_rows : 0)) {
    return false;
  }
  if (header.type != ddr::convolution) return header.aligned_channels == input.aligned_channels;

  const auto& convolution = static_cast<const ddr::ConvolutionHeader&>(header);
  if (convolution.is_depthwise != 0 && header.aligned_channels != input.aligned_channels)
    return false;
  // The cluster tiles the call for this unit's rows.
  if (convolution.is_depthwise == 0 &&
      !ConvolutionBankUse::StepsFit(input, convolution, header.height))
    return false;
  const std::uint64_t filters = convolution.is_depthwise != 0 ? 1 : header.aligned_channels;
  std::uint64_t floats = Multiply(Multiply(kernel.kernel_width, kernel.kernel_height), filters,
                                  input.aligned_channels);
  if (!ConstantFits(model, convolution.weights_address, floats) ||
      !OptionalConstantFits(model, convolution.biases_address, header.aligned_channels) ||
      !OptionalConstantFits(model, convolution.prelus_address, header.aligned_channels)) {
    return false;
  }
  // Clusters 1 to 3 copy weights, biases and slopes as one block.
  if (convolution.biases_address != 0) floats = Add(floats, header.aligned_channels);
  if (convolution.prelus_address != 0) floats = Add(floats, header.aligned_channels);
  return !model.is_multi_unit || ConstantFits(model, convolution.weights_address, floats);
}

}  // namespace kova::model_check
