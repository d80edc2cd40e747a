/*
 * Runs pooling and depthwise convolution for one cluster by giving each vector core a strip of
 * output columns and splitting the rows into batches. InternalProcess picks banks, sizes batches
 * so their input and output lines fit a bank, and decides for each direction whether cores work in
 * place on the tensor or on double-buffered bank copies. ProcessLines sends each active core its
 * request and, while cores run, loads the next batch's input and stores the previous batch's
 * output, then awaits all cores. The final batch's output is stored after the loop.
 */
#include "kova/pooling_dispatcher.h"

#include <algorithm>

#include "bank_floats.h"
#include "dma.h"
#include "kova/function_footprint.h"
#include "kova/function_kinds.h"
#include "kova/vector_core_calls.h"

namespace kova {

using ddr::LineFloats;

namespace {

constexpr std::uint32_t kPoolingInputFloats = 32768;  // two banks each

}  // namespace

void PoolingDispatcher::InternalInitialization() { UseBanks(2, 4, 6, 7, kPoolingInputFloats); }

void PoolingDispatcher::UseBanks(std::uint32_t input_first, std::uint32_t input_second,
                                 std::uint32_t output_first, std::uint32_t output_second,
                                 std::uint32_t buffer_floats) {
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    input_buffers[c][0] = Bank(c, input_first);
    input_buffers[c][1] = Bank(c, input_second);
    output_buffers[c][0] = Bank(c, output_first);
    output_buffers[c][1] = Bank(c, output_second);
  }
  input_buffer_floats = buffer_floats;
  // Output buffers always span one bank, whatever `buffer_floats` is.
  output_buffer_floats = kBankFloats;
}

void PoolingDispatcher::InternalProcess() {
  const ddr::ConvolutionHeader& header = convolution_header;
  if (header.height == 0 || header.side_width == 0) return;  // a unit without rows of this tensor
  if (header.type == ddr::convolution) {
    // Depthwise convolution takes single-bank inputs and outputs and gives each core banks 6 and 7
    // as its two scratch buffers.
    UseBanks(2, 3, 4, 5, kBankFloats);
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      depthwise_convolution_tmp[c][0] = Bank(c, 6);
      depthwise_convolution_tmp[c][1] = Bank(c, 7);
    }
  } else {
    // Set again on each call, because a convolution run before may have left the other layout.
    UseBanks(2, 4, 6, 7, kPoolingInputFloats);
  }
  const ddr::FuncHeader& input = Input();
  const std::uint32_t channels = input.aligned_channels;

  // Batches of output rows whose input lines fit an input buffer.
  const std::uint32_t input_line_floats =
      ((header.width[0] - 1) * header.stride_width + header.kernel_width) * channels;
  const std::uint32_t input_lines_in_bank = input_buffer_floats / input_line_floats;
  // When a bank holds fewer lines than one kernel window, the whole tensor's input lines are used,
  // so the first batch cannot fit and input_direct becomes true.
  const std::uint32_t lines =
      input_lines_in_bank < header.kernel_height
          ? (header.height - 1) * header.stride_height + header.kernel_height
          : input_lines_in_bank;
  // For 20 lines, kernel 3, stride 2: (20-3)/2+1 = 9 output lines.
  const std::uint32_t output_lines_by_input =
      (lines - header.kernel_height) / header.stride_height + 1;
  const std::uint32_t output_line_floats = header.width[0] * header.aligned_channels;
  const std::uint32_t output_lines_in_bank = output_buffer_floats > output_line_floats
                                                 ? output_buffer_floats / output_line_floats
                                                 : header.height;
  batch_lines = std::min(output_lines_by_input, output_lines_in_bank);
  // Height is nonzero here, so batch_lines is at least 1. Height 20 with batch_lines 9 gives two
  // full batches and a remainder of 2.
  const std::uint32_t iterations = header.height / batch_lines;
  const std::uint32_t remainder = header.height % batch_lines;
  const std::uint32_t first_batch_lines = iterations > 0 ? batch_lines : remainder;
  const std::uint32_t db_buffer_lines =
      (first_batch_lines - 1) * header.stride_height + header.kernel_height;
  // The first batch is the largest, so a buffered mode chosen from it also fits every later batch.
  input_direct = std::size_t{input_line_floats} * db_buffer_lines > input_buffer_floats;
  output_direct = std::size_t{first_batch_lines} * output_line_floats > output_buffer_floats;

  // A tensor narrower than four columns lists strips past its last column.
  std::uint32_t column = 0;
  // Each core takes width[c] columns after the previous cores' columns. A strip starting past the
  // tensor or of width 0 is inactive, and its width is clipped to the columns left.
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    Strip& strip = strips[c];
    strip.active = column < header.side_width && header.width[c] != 0;
    strip.width = strip.active ? std::min(header.width[c], header.side_width - column) : 0;
    strip.input =
        input.data + header.input_offset + std::size_t{column} * header.stride_width * channels;
    strip.output = header.data + std::size_t{column} * header.aligned_channels;
    // The row width is the tensor's substrate in place, else the compact width of the strip's
    // input columns.
    src_substrate_width[c] = input_direct
                                 ? input.substrate_width
                                 : (strip.width - 1) * header.stride_width + header.kernel_width;
    dst_substrate_width[c] = output_direct ? header.substrate_width : strip.width;
    column += header.width[c];
  }

  const Batch first{0, first_batch_lines};
  // The first batch is loaded here; ProcessLines loads each later one while the cores run.
  if (!input_direct) {
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      if (strips[c].active) LoadInput(c, first, input_buffers[c][input_current]);
    }
  }
  const std::uint32_t batches = iterations + (remainder != 0 ? 1 : 0);
  for (std::uint32_t b = 0; b < batches; ++b) {
    ProcessLines({b * batch_lines, b < iterations ? batch_lines : remainder}, b + 1 == batches);
  }
  if (!output_direct) {
    // The last ProcessLines flipped output_current, so the final results sit in the other buffer.
    const Batch last{(batches - 1) * batch_lines, batches > iterations ? remainder : batch_lines};
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      if (strips[c].active) StoreOutput(c, last, output_buffers[c][output_current ^ 1]);
    }
  }
  if (header.type == ddr::average_pooling &&
      reinterpret_cast<const ddr::AveragePoolingHeader&>(header).count_include_pad == 0) {
    RestorePerimeter();
  }
}

void PoolingDispatcher::ProcessLines(const Batch& batch, bool is_last) {
  const ddr::ConvolutionHeader& header = convolution_header;
  const std::uint32_t channels = Input().aligned_channels;
  // Output line n starts stride_height*n input lines into the tensor.
  const std::size_t input_step =
      std::size_t{batch.first_line} * header.stride_height * LineFloats(Input());
  const std::size_t output_step = std::size_t{batch.first_line} * LineFloats(header);
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    const Strip& strip = strips[c];
    if (!strip.active) continue;
    const float* source = input_direct ? strip.input + input_step : input_buffers[c][input_current];
    float* destination =
        output_direct ? strip.output + output_step : output_buffers[c][output_current];
    const WindowBatchParams lines{source,      destination, src_substrate_width[c], channels,
                                  strip.width, batch.lines, dst_substrate_width[c]};
    if (header.type == ddr::convolution) {
      link.Request(c, ddr::RPC::depthwise_convolution,
                   DepthwiseConvolutionParams{lines, header.stride_height, header.relu_multiplier,
                                              header.weights, header.biases, header.prelus,
                                              depthwise_convolution_tmp[c][0],
                                              depthwise_convolution_tmp[c][1]});
    } else {
      link.Request(
          c, ddr::CoreCallOf(header.type).code,
          PoolingParams{lines, header.kernel_width, header.kernel_height, header.stride_width,
                        header.stride_height, header.relu_multiplier});
    }
  }
  // While the cores work: the next batch's input, the previous batch's output.
  const Batch next{batch.first_line + batch.lines, 0};
  if (!is_last && !input_direct) {
    input_current ^= 1;
    const std::uint32_t next_lines = std::min(batch.lines, header.height - next.first_line);
    for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
      if (strips[c].active)
        LoadInput(c, {next.first_line, next_lines}, input_buffers[c][input_current]);
    }
  }
  if (!output_direct) {
    // After the flip, output_current holds the previous batch's results. That buffer is stored now
    // and reused by the next call.
    output_current ^= 1;
    if (batch.first_line != 0) {
      // Every batch before the last is full, so the previous one starts batch_lines back.
      const Batch previous{batch.first_line - batch_lines, batch_lines};
      for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
        if (strips[c].active) StoreOutput(c, previous, output_buffers[c][output_current]);
      }
    }
  }
  // All active cores finish before the next call flips buffers again.
  for (std::uint32_t c = 0; c < VXU_IN_CLUSTER; ++c) {
    if (strips[c].active) link.Await(c);
  }
}

void PoolingDispatcher::LoadInput(std::uint32_t core, const Batch& batch, float* buffer) const {
  const ddr::ConvolutionHeader& header = convolution_header;
  const ddr::FuncHeader& input = Input();
  // 9 output lines, stride 2, kernel 3 need 8*2+3 = 19 input rows.
  const std::uint32_t rows = (batch.lines - 1) * header.stride_height + header.kernel_height;
  // In buffered mode the width is the strip's compact input width, so buffered rows hold just the
  // strip's columns.
  const std::uint32_t row_floats = src_substrate_width[core] * input.aligned_channels;
  const float* source =
      strips[core].input + std::size_t{batch.first_line} * header.stride_height * LineFloats(input);
  dma::Copy(source, buffer, rows, row_floats, static_cast<std::uint32_t>(LineFloats(input)),
            row_floats);
}

void PoolingDispatcher::StoreOutput(std::uint32_t core, const Batch& batch,
                                    const float* buffer) const {
  const ddr::ConvolutionHeader& header = convolution_header;
  // Only the strip's own columns are copied, placed at the output's line pitch from the batch's
  // first line.
  const std::uint32_t row_floats = strips[core].width * header.aligned_channels;
  dma::Copy(buffer, strips[core].output + std::size_t{batch.first_line} * LineFloats(header),
            batch.lines, row_floats, row_floats, static_cast<std::uint32_t>(LineFloats(header)));
}

}  // namespace kova
