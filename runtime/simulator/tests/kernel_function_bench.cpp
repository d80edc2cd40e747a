/*
 * Builds one two-function model in memory (an input function and a kernel function) and runs it on
 * four simulated vector cores through a dispatcher. Describe lays out each function's buffer with
 * marker-filled margins around its data. The constructor fills the input with reproducible values
 * and derives the kernel's padding areas from the padding counts WindowHeader stored. Run binds
 * the cluster link tables and calls Initialization before the first Process, and RunNextFrame
 * reuses those tables. ChangedOutputMargin then finds stores outside the output data.
 */
#include "kernel_function_bench.h"

#include <cstring>
#include <new>

#include "kova/vector_core_calls.h"
#include "kova/work_split.h"

namespace kova::testing {

namespace {

constexpr std::uint32_t kFunctions = 2;

// Padded input is the shortest one whose padded span still gives `out` outputs. For example,
// kernel 4, stride 1 and out 5 give input 5, with 1 before and 2 after. input + before + after
// equals (out - 1) * stride + kernel, so it matches the unpadded case.
Axis AxisFor(std::uint32_t out, std::uint32_t kernel, std::uint32_t stride, bool padded) {
  if (!padded) return {(out - 1) * stride + kernel, 0, 0};
  const std::uint32_t before = (kernel - 1) / 2;
  return {stride * (out - 1) + 1, before, kernel - 1 - before};
}

ddr::ConvolutionHeader WindowHeader(ddr::FunctionType type, const Window& window,
                                    float relu_multiplier, const Axis& rows, const Axis& columns) {
  ddr::ConvolutionHeader kernel{};
  kernel.type = type;
  kernel.kernel_width = window.kernel_width;
  kernel.kernel_height = window.kernel_height;
  kernel.stride_width = window.stride_width;
  kernel.stride_height = window.stride_height;
  kernel.relu_multiplier = relu_multiplier;
  // The bench turns these counts into the padding areas.
  kernel.padding.top_area.padding = rows.before;
  // Only the counts are set here. The bench constructor reads them back and rebuilds each area in
  // full.
  kernel.padding.bottom_area.padding = rows.after;
  kernel.padding.left_area.padding = columns.before;
  kernel.padding.right_area.padding = columns.after;
  return kernel;
}

}  // namespace

void FillValues(float* data, std::size_t count, std::uint32_t seed) {
  // Mixing the seed first spreads nearby seeds, such as neighbouring pixels, apart before the
  // linear congruential steps.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // state >> 8 fits in 24 bits, so the cast stays non-negative. The remainder minus 1000 falls
    // in -1000..1000, giving values within about ±1.003.
    data[i] = static_cast<float>(static_cast<std::int32_t>(state >> 8) % 2001 - 1000) / 997.0f;
  }
}

std::vector<float> ChannelValues(std::uint32_t channels, std::uint32_t seed) {
  // Entries from `channels` up to the even count stay 0. For example, 3 channels give {v0, v1, v2,
  // 0}.
  std::vector<float> values(Even(channels), 0.0f);
  FillValues(values.data(), channels, seed);
  return values;
}

// rows_ and columns_ must be computed before bench_ uses them, which holds because they are
// declared before it. Each padding side plus the extra margin becomes the input buffer's margin,
// so padding floats start as kMarker.
WindowFunction::WindowFunction(ddr::FunctionType type, const Window& window, bool padded,
                               float relu_multiplier, std::uint32_t input_channels,
                               const Margins& input_margins,
                               const KernelFunctionBench::Shape& output)
    : rows_(AxisFor(output.height, window.kernel_height, window.stride_height, padded)),
      columns_(AxisFor(output.width, window.kernel_width, window.stride_width, padded)),
      bench_({columns_.input, rows_.input, input_channels, columns_.before + input_margins.left,
              rows_.before + input_margins.top, columns_.after + input_margins.right,
              rows_.after + input_margins.bottom},
             output, WindowHeader(type, window, relu_multiplier, rows_, columns_)) {}

bool WindowFunction::Inside(std::uint32_t y, std::uint32_t x) const {
  // The >= checks come first, so the unsigned subtractions cannot wrap.
  return y >= rows_.before && x >= columns_.before && y - rows_.before < rows_.input &&
         x - columns_.before < columns_.input;
}

float WindowFunction::In(std::uint32_t y, std::uint32_t x, std::uint32_t channel,
                         float padding) const {
  if (!Inside(y, x)) return padding;
  // The coordinates are in padded space. Removing `before` converts them to the input's own data
  // coordinates.
  return bench_.InputPixel(y - rows_.before, x - columns_.before)[channel];
}

void KernelFunctionBench::Describe(ddr::FuncHeader& header, const Shape& shape,
                                   std::vector<float>& buffer) {
  header.channels = shape.channels;
  // An odd channel count gets one trailing pad float per pixel.
  header.aligned_channels = Even(shape.channels);
  header.substrate_left = shape.left;
  header.substrate_top = shape.top;
  header.substrate_width = shape.left + shape.width + shape.right;
  header.substrate_height = shape.top + shape.height + shape.bottom;
  header.side_width = shape.width;
  header.side_height = shape.height;
  header.height = shape.height;
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) header.width[c] = CoreColumns(shape.width, c);
  // The whole substrate, margins included, is filled with kMarker, so any float a kernel writes
  // outside the data shows up later. For example, width 4, height 3, channels 3 with left 1, top
  // 2, right 1, bottom 0 gives a 6 x 5 substrate of 120 floats, and data starts at float (2 * 6 +
  // 1) * 4 = 52.
  buffer.assign(
      std::size_t{header.substrate_width} * header.substrate_height * header.aligned_channels,
      kMarker);
  header.substrate = buffer.data();
  header.data = buffer.data() + (std::size_t{shape.top} * header.substrate_width + shape.left) *
                                    header.aligned_channels;
  header.last = nullptr;
}

KernelFunctionBench::KernelFunctionBench(const Shape& input, const Shape& output,
                                         const ddr::ConvolutionHeader& kernel)
    : record_(new std::uint8_t[sizeof(ddr::CPUInterproc) + kFunctions * 8]()),
      input_header_(new ddr::FuncHeader{}),
      kernel_header_(new ddr::ConvolutionHeader(kernel)),
      output_shape_(output) {
  // The record bytes are value-initialised, so every field not set below is zero. This includes
  // is_multi_unit, which makes Run bind a single-unit model.
  auto* record = new (record_.get()) ddr::CPUInterproc{};
  record->model_header.functions = kFunctions;
  record->model_header.func_header_table[0].item = input_header_.get();
  (&record->model_header.func_header_table[0])[1].item = kernel_header_.get();

  ddr::FuncHeader& in = *input_header_;
  in.type = ddr::initialization;
  Describe(in, input, input_buffer_);
  for (std::uint32_t y = 0; y < input.height; ++y) {
    for (std::uint32_t x = 0; x < input.width; ++x) {
      float* pixel = InputPixel(y, x);
      // Each pixel gets its own seed, so pixels differ and the reference can tell them apart.
      // Margin pixels keep the marker.
      FillValues(pixel, input.channels, y * 7919 + x);
      // Zeroing the pad channel gives kernels that read the aligned channel count defined data.
      if (in.aligned_channels != in.channels) pixel[input.channels] = 0.0f;
    }
  }

  ddr::ConvolutionHeader& k = *kernel_header_;
  k.number = 1;
  // The kernel reads function 0, which is the input header placed in the table above.
  k.input = 0;
  Describe(k, output, output_buffer_);
  // One unit: the padded window starts `top` rows and `left` columns before
  // the data, and every area spans the rows it borders.
  auto& padding = k.padding;
  const std::uint32_t top = padding.top_area.padding, bottom = padding.bottom_area.padding;
  const std::uint32_t left = padding.left_area.padding, right = padding.right_area.padding;
  const std::uint32_t step = in.substrate_width * in.aligned_channels;
  const auto s = static_cast<std::int32_t>(step);
  const auto row = static_cast<std::int32_t>(in.aligned_channels * input.width);
  padding.step = step;
  // Each area is given as its count, its signed float offset from the data start, the lines it
  // covers, and the floats per line. For example, a 4 x 4 input with 2 aligned channels and 1 of
  // padding on each side has substrate width 6, step 12 and row 8. That gives top offset -12,
  // bottom offset 48, left offset -(1 + 6) * 2 = -14 over 6 lines, and right offset 8 - 12 = -4.
  padding.top_area = {top, -static_cast<std::int32_t>(top) * s, top,
                      static_cast<std::uint32_t>(row)};
  padding.bottom_area = {bottom, s * static_cast<std::int32_t>(input.height), bottom,
                         static_cast<std::uint32_t>(row)};
  const std::uint32_t lines = top + input.height + bottom;
  const auto left_offset =
      -static_cast<std::int32_t>((left + top * in.substrate_width) * in.aligned_channels);
  padding.left_area = {left, left_offset, lines, left * in.aligned_channels};
  padding.right_area = {right, row - static_cast<std::int32_t>(top) * s, lines,
                        right * in.aligned_channels};
  // The padded window starts at the left area's origin, which is top rows up and left columns back
  // from the data.
  k.input_offset = left_offset;
}

float* KernelFunctionBench::InputPixel(std::uint32_t y, std::uint32_t x) const {
  const ddr::FuncHeader& in = *input_header_;
  // No bounds check is made. y and x are relative to the data start, not to the substrate.
  return in.data + (std::size_t{y} * in.substrate_width + x) * in.aligned_channels;
}

float* KernelFunctionBench::OutputPixel(std::uint32_t y, std::uint32_t x) const {
  const ddr::FuncHeader& out = *kernel_header_;
  return out.data + (std::size_t{y} * out.substrate_width + x) * out.aligned_channels;
}

void KernelFunctionBench::Run(KernelProcessingDispatcher& dispatcher) {
  // The link's tables stay with the bench, so later frames can use them.
  auto* record = reinterpret_cast<ddr::CPUInterproc*>(record_.get());
  // All clusters point at the same record, matching the single-unit flag passed below.
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    link_clusters_[k] = record;
    link_models_[k] = &record->model_header;
  }
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) link_cores_[c] = &cores_.Interproc(c);
  std::uint8_t* banks[VXU_IN_CLUSTER][VXU_BANKS];
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    for (std::uint32_t b = 0; b < VXU_BANKS; ++b)
      banks[c][b] = reinterpret_cast<std::uint8_t*>(cores_.Bank(c, b));
  }
  // Initialization must come before the first Process. RunNextFrame skips it and relies on these
  // member tables still being in place.
  dispatcher.Initialization(
      {0, link_cores_, link_clusters_, link_models_, record->model_header.is_multi_unit != 0},
      banks);
  Process(dispatcher);
}

// A convolution's cores report it after the dispatcher returns; the
// dispatcher may go only once they have.
void KernelFunctionBench::Process(KernelProcessingDispatcher& dispatcher) {
  dispatcher.Process(*kernel_header_);
  // link_cores_ is filled only by Run, so calling RunNextFrame before Run would wait on null
  // cores.
  for (ddr::VXUInterproc* core : link_cores_) AwaitReport(*core);
}

std::uint32_t KernelFunctionBench::ChangedOutputMargin() const {
  const ddr::FuncHeader& out = *kernel_header_;
  std::uint32_t changed = 0;
  for (std::uint32_t y = 0; y < out.substrate_height; ++y) {
    for (std::uint32_t x = 0; x < out.substrate_width; ++x) {
      // Rows use height and columns use side_width, the same extents Describe set from the shape.
      const bool inside = y >= out.substrate_top && y < out.substrate_top + out.height &&
                          x >= out.substrate_left && x < out.substrate_left + out.side_width;
      if (inside) continue;
      const float* pixel =
          out.substrate + (std::size_t{y} * out.substrate_width + x) * out.aligned_channels;
      for (std::uint32_t c = 0; c < out.aligned_channels; ++c)
        changed += pixel[c] != kMarker ? 1 : 0;
    }
  }
  return changed;
}

}  // namespace kova::testing
