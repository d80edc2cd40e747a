/*
 * Copies a strided window of the input into the output, one output row at a time, reading whole
 * pixels so padding floats travel with the values.
 */
#include "dma.h"
#include "tensor_dispatchers.h"

namespace kova {

void SliceDispatcher::ProcessInternal(const ddr::FuncHeader& header) {
  const auto& slice = static_cast<const ddr::SliceHeader&>(header);
  const TensorView input = PrepareInput(header, true);
  const std::size_t pixel = input.pixel_floats;
  ForEachOutputLine(header, [&](std::uint32_t row, float* out) {
    // Output row r reads input row y + r·src_step_y, starting at column x.
    const float* in =
        input.data +
        (std::size_t{slice.y} + std::size_t{row} * slice.src_step_y) * input.line_pixels * pixel +
        std::size_t{slice.x} * pixel;
    // Source pixels lie src_step_x pixels apart.
    dma::Copy(in, out, header.side_width, input.pixel_floats,
              static_cast<std::uint32_t>(slice.src_step_x * pixel), header.aligned_channels);
  });
}

}  // namespace kova
