#include "kova/function_kinds.h"
#include "tensor_dispatchers.h"

namespace kova {

std::uint32_t BinaryDispatcher::CorrectHeader(const ddr::BinaryFuncHeader& header,
                                              ddr::FuncHeader& operand) {
  std::uint32_t count = operand.channels * operand.side_width * operand.side_height;
  if (operand.number == header.number) {  // the function's own constant
    operand.data = header.weights;
    operand.substrate_width = header.side_width;
    count = header.weights_size;
  }
  if (count <= header.channels * header.side_width) operand.height = 1;
  if (count <= header.channels) {
    for (std::uint32_t& width : operand.width) width = 1;
  }
  if (count == 1) {
    // One value is a scalar for every element: read as a two-float pixel it
    // would meet the padding float, or the next pixel, in every other channel.
    operand.channels = 1;
    operand.aligned_channels = 1;
  }
  return count;
}

void BinaryDispatcher::Process(const ddr::BinaryFuncHeader& header) {
  if (header.height == 0) return;
  ddr::FuncHeader first = link_.Header(header.input);
  ddr::FuncHeader second = link_.Header(header.term);
  const std::uint32_t first_count = CorrectHeader(header, first);
  const std::uint32_t second_count = CorrectHeader(header, second);

  const std::uint32_t function = ddr::CoreCallOf(header.type).code;
  // An operand that is not a pixel or a scalar has the output's columns; a
  // pixel or a scalar is the same for every strip.
  const auto strip_of = [&](const ddr::FuncHeader& operand, std::uint32_t count,
                            std::uint32_t column) {
    return count > header.channels ? operand.data + std::size_t{column} * operand.aligned_channels
                                   : operand.data;
  };
  link_.OnEachStrip(header, function, [&](std::uint32_t core, std::uint32_t column) {
    return BinaryParams{
        strip_of(first, first_count, column),
        strip_of(second, second_count, column),
        header.data + std::size_t{column} * header.aligned_channels,
        {first.width[core], first.height, first.aligned_channels, first.substrate_width},
        {second.width[core], second.height, second.aligned_channels, second.substrate_width},
        header.substrate_width,
        header.prelus,
        header.relu_multiplier,
        header.type == ddr::multiplication ? header.biases : nullptr};
  });
}

}  // namespace kova
