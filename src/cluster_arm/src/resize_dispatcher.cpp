#include <algorithm>

#include "dma.h"
#include "kova/function_footprint.h"
#include "padding.h"
#include "tensor_dispatchers.h"

namespace kova {

using ddr::LineFloats;

namespace {

// A tensor that one doubling pass reads or writes.
struct Plane {
  float* data;
  std::uint32_t line_pixels;
};

}  // namespace

std::uint32_t Log2(std::uint32_t value) {
  std::uint32_t bit = 0;
  while (value > 1) {
    value >>= 1;
    ++bit;
  }
  return bit;
}

void ResizeDispatcher::Process(const ddr::ResizeHeader& header) {
  link_.ClusterSync();  // neighbouring clusters' input rows are written
  if (header.mode == ddr::ResizeHeader::MODE_NEAREST) {
    ResizeNearest(header);
  } else {
    if (header.mode == ddr::ResizeHeader::MODE_LINEAR_ASYMMETRIC) {
      ResizeLinearAsymmetric(header);
    } else {
      ResizeLinearHalfPixel2(header);
    }
    RestoreInputPadding(header);
  }
  if (link_.is_multi_unit) {
    link_.ClusterSync();
    if (link_.cluster_number == 0) RestoreClusters(header);
    link_.ClusterSync();
  }
}

void ResizeDispatcher::ResizeNearest(const ddr::ResizeHeader& header) {
  const ddr::FuncHeader& input = link_.Header(header.input);
  const std::uint32_t scale = header.scale_factor;
  const std::uint32_t pixel = header.aligned_channels;
  const std::size_t line = LineFloats(header);
  for (std::uint32_t y = 0; y < input.height; ++y) {
    const float* in = input.data + y * LineFloats(input);
    float* first = header.data + std::size_t{scale} * y * line;
    float* out = first;
    for (std::uint32_t x = 0; x < input.side_width; ++x, in += pixel) {
      for (std::uint32_t repeat = 0; repeat < scale; ++repeat, out += pixel)
        dma::Copy(in, out, pixel);
    }
    for (std::uint32_t repeat = 1; repeat < scale; ++repeat) {
      dma::Copy(first, first + repeat * line, header.side_width * pixel);
    }
  }
}

// Each pass doubles width and height, alternating between the output and a
// scratch area behind it so that the last pass writes the output.
void ResizeDispatcher::ResizeLinearAsymmetric(const ddr::ResizeHeader& header) {
  const ddr::FuncHeader& input = link_.Header(header.input);
  const std::uint32_t passes = Log2(header.scale_factor);
  const std::uint32_t pixel = header.aligned_channels;
  // The scratch area lies behind every line the last pass writes: in
  // multi-unit mode a cluster doubles all its input rows, which may be more
  // than its share of the output. Cluster 0 holds the most rows.
  const std::uint32_t largest = link_.is_multi_unit ? 0 : link_.cluster_number;
  const std::size_t written_rows =
      std::max(link_.Header(largest, header.number).height,
               header.scale_factor * link_.Header(largest, header.input).height);
  const std::size_t scratch_offset =
      (std::size_t{header.side_width} + 1) * (written_rows + 1) * pixel;
  const auto own_pass_plane = [&](std::uint32_t cluster, std::int32_t pass) -> Plane {
    if (pass < 0) {
      const ddr::FuncHeader& in = link_.Header(cluster, header.input);
      return {in.data, in.substrate_width};
    }
    const ddr::FuncHeader& out = link_.Header(cluster, header.number);
    if ((passes - 1 - static_cast<std::uint32_t>(pass)) % 2 == 0)
      return {out.data, out.substrate_width};
    return {out.data + scratch_offset, (input.side_width << (passes - 1)) + 1};
  };

  std::uint32_t width = input.side_width;
  std::uint32_t height = input.height;
  for (std::uint32_t pass = 0; pass < passes; ++pass, width *= 2, height *= 2) {
    const Plane source = own_pass_plane(link_.cluster_number, static_cast<std::int32_t>(pass) - 1);
    const Plane destination = own_pass_plane(link_.cluster_number, static_cast<std::int32_t>(pass));
    const std::size_t source_line = std::size_t{source.line_pixels} * pixel;
    if (height != 0) {
      // The interpolation's right and lower neighbours past the edge: the
      // next cluster's first line, or at the bottom of the tensor the last
      // line again, and the last column again.
      float* below = source.data + height * source_line;
      const std::uint32_t next = link_.cluster_number + 1;
      const bool next_has_rows =
          link_.is_multi_unit && next < CLUSTERS && link_.Header(next, header.input).height != 0;
      const float* continuation =
          next_has_rows ? own_pass_plane(next, static_cast<std::int32_t>(pass) - 1).data
                        : below - source_line;
      for (std::uint32_t y = 0; y < height; ++y) {
        float* line = source.data + y * source_line;
        dma::Copy(line + std::size_t{width - 1} * pixel, line + std::size_t{width} * pixel, pixel);
      }
      dma::Copy(continuation, below, width * pixel);
      dma::Copy(below + std::size_t{width - 1} * pixel, below + std::size_t{width} * pixel, pixel);

      const std::uint32_t quarter = width / 4;
      for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
        const std::uint32_t columns = core < VXU_IN_CLUSTER - 1 ? quarter : width - 3 * quarter;
        if (columns == 0) continue;
        link_.Request(
            core, ddr::RPC::resize_linear_asymmetric,
            StripParams{source.data + std::size_t{core} * quarter * pixel,
                        destination.data + 2 * std::size_t{core} * quarter * pixel, columns, height,
                        source.line_pixels, destination.line_pixels, pixel});
      }
      for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
        const std::uint32_t columns = core < VXU_IN_CLUSTER - 1 ? quarter : width - 3 * quarter;
        if (columns != 0) link_.Await(core);
      }
    }
    link_.ClusterSync();  // the next pass reads the neighbour's result
  }
}

void ResizeDispatcher::ResizeLinearHalfPixel2(const ddr::ResizeHeader& header) {
  const ddr::FuncHeader& input = link_.Header(header.input);
  if (input.height == 0) return;
  FillPadding(input);
  // A core's output strip is twice its input strip, which need not be the
  // output's own split of columns between cores (5 columns split 2, 1, 1, 1;
  // 10 split 3, 3, 2, 2).
  link_.OnEachStrip(
      input, ddr::RPC::resize_linear_half_pixel_2, [&](std::uint32_t core, std::uint32_t column) {
        return StripParams{input.data + std::size_t{column} * input.aligned_channels,
                           header.data + 2 * std::size_t{column} * header.aligned_channels,
                           input.width[core],
                           input.height,
                           input.substrate_width,
                           header.substrate_width,
                           header.aligned_channels};
      });
}

// A one-pixel border of copies around this cluster's rows; between clusters
// the border lines are the neighbours' edge lines.
void ResizeDispatcher::FillPadding(const ddr::FuncHeader& input) {
  const std::size_t line = LineFloats(input);
  const std::uint32_t pixel = input.aligned_channels;
  const std::uint32_t row_floats = input.side_width * pixel;
  const std::uint32_t own = link_.cluster_number;
  const float* above = input.data;
  if (link_.is_multi_unit && own > 0) {
    const ddr::FuncHeader& previous = link_.Header(own - 1, input.number);
    if (previous.height != 0) above = previous.data + (previous.height - 1) * LineFloats(previous);
  }
  const float* below = input.data + (input.height - 1) * line;
  if (link_.is_multi_unit && own + 1 < CLUSTERS) {
    const ddr::FuncHeader& next = link_.Header(own + 1, input.number);
    if (next.height != 0) below = next.data;
  }
  dma::Copy(above, input.data - line, row_floats);
  dma::Copy(below, input.data + input.height * line, row_floats);
  for (std::int64_t y = -1; y <= static_cast<std::int64_t>(input.height); ++y) {
    float* row = input.data + y * static_cast<std::ptrdiff_t>(line);
    dma::Copy(row, row - pixel, pixel);
    dma::Copy(row + row_floats - pixel, row + row_floats, pixel);
  }
}

// The interpolation's edge copies went into the input's margins, where a
// padded kernel that reads the same input later expects its padding.
// Without buffer reuse that padding is filled only once, when the model is
// bound, so it is put back; with reuse each kernel fills it itself.
void ResizeDispatcher::RestoreInputPadding(const ddr::ResizeHeader& header) {
  const ddr::ModelHeader& model = *link_.model_headers[link_.cluster_number];
  if (model.is_memory_overlay != 0) return;
  float* input = link_.Header(header.input).data;
  for (std::uint32_t k = header.number + 1; k < model.functions; ++k) {
    const ddr::FuncHeader& reader = link_.Header(k);
    if (reader.input == header.input && PadsItsInput(reader.type)) {
      SetPadding(static_cast<const ddr::KernelFuncHeader&>(reader).padding, input, false);
    }
  }
}

// Every cluster has doubled its own input rows, which need not be its share
// of the output rows. Walking up from the last line that sits in the wrong
// place, each line moves down to where it belongs: no line is overwritten
// before it has moved, because the output shares start no later than the
// resized ones.
void ResizeDispatcher::RestoreClusters(const ddr::ResizeHeader& header) {
  std::uint32_t resized_start[CLUSTERS + 1] = {};
  std::uint32_t output_start[CLUSTERS + 1] = {};
  const bool input_held_whole = link_.Header(0, header.input).side_height == 1;
  for (std::uint32_t k = 0; k < CLUSTERS; ++k) {
    const std::uint32_t input_rows =
        input_held_whole && k > 0 ? 0 : link_.Header(k, header.input).height;
    resized_start[k + 1] = resized_start[k] + header.scale_factor * input_rows;
    output_start[k + 1] = output_start[k] + link_.Header(k, header.number).height;
  }
  const auto place = [](const std::uint32_t* starts, std::uint32_t line) {
    std::uint32_t k = 0;
    while (line >= starts[k + 1]) ++k;
    return k;
  };
  const std::uint32_t row_floats = header.side_width * header.aligned_channels;
  for (std::uint32_t line = output_start[CLUSTERS]; line-- > 0;) {
    const std::uint32_t from = place(resized_start, line);
    const std::uint32_t to = place(output_start, line);
    const ddr::FuncHeader& source = link_.Header(from, header.number);
    const ddr::FuncHeader& destination = link_.Header(to, header.number);
    dma::Copy(source.data + (line - resized_start[from]) * LineFloats(source),
              destination.data + (line - output_start[to]) * LineFloats(destination), row_floats);
  }
}

}  // namespace kova
