/*
 * Converts a Slice on height, width or both. SliceAlong turns each axis's start, step and count
 * into a first index, step and count inside the producer's size, or into empty when they do not
 * fit. The output keeps the producer's channels, and the header gets the sliced size, the source
 * origin and the source steps.
 */
#include <optional>
#include <string>

#include "qb5590/loader.h"

namespace kova {
namespace {

// One axis of a slice: the first source index, the source step and the number of elements taken.
struct SliceAxis {
  std::uint32_t first;
  std::uint32_t step;
  std::uint32_t count;
};

// A negative start counts from the end; the taken elements must lie inside
// the axis. Empty when they do not.
std::optional<SliceAxis> SliceAlong(bool is_sliced, std::int32_t start, std::int32_t step,
                                    std::int32_t count, std::uint32_t size) {
  // An axis that is not sliced is taken whole at step 1.
  if (!is_sliced) return SliceAxis{0, 1, size};
  // A negative start counts from the end: start -3 on a size of 10 gives 7.
  const std::int64_t first = start < 0 ? std::int64_t{start} + size : start;
  if (first < 0 || step < 1 || count < 1) return std::nullopt;
  // The last taken index must be below size: first 7, step 2, count 2 reaches 9 and passes; count
  // 3 reaches 11 and fails.
  if (first + std::int64_t{step} * (count - 1) >= size) return std::nullopt;
  return SliceAxis{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(step),
                   static_cast<std::uint32_t>(count)};
}

}  // namespace

void KOVA_QB5590_Loader::ConvertSlice(const onnx_node& node, ddr::FuncHeader* base,
                                      std::uint8_t*&) {
  auto* header = static_cast<ddr::SliceHeader*>(base);
  CheckInputCount(node, 1);
  const std::uint32_t input = Operand(node, 0);
  CheckNoActivation(node);
  const ddr::FuncHeader* producer = Function(0, input);
  const std::optional<SliceAxis> rows =
      SliceAlong(node.slice_on_height != 0, node.slice_start_h, node.slice_step_h,
                 node.slice_out_height, producer->side_height);
  const std::optional<SliceAxis> columns =
      SliceAlong(node.slice_on_width != 0, node.slice_start_w, node.slice_step_w,
                 node.slice_out_width, producer->side_width);
  if (!rows || !columns) {
    // The message reports rows when they failed, and columns otherwise.
    const bool on_rows = !rows;
    Fail("Invalid slice value",
         "a Slice takes 1 or more " + std::string(on_rows ? "rows" : "columns") +
             " at a step of 1 or more, all inside the input's " +
             std::to_string(on_rows ? producer->side_height : producer->side_width) +
             ", and this one takes from " +
             std::to_string(on_rows ? node.slice_start_h : node.slice_start_w) + " with step " +
             std::to_string(on_rows ? node.slice_step_h : node.slice_step_w) + " for " +
             std::to_string(on_rows ? node.slice_out_height : node.slice_out_width));
  }
  // The optionals are used only after both were found present.
  FillShape(header, ddr::slice, input, producer->channels, rows->count, columns->count);
  header->x = columns->first;
  header->y = rows->first;
  header->src_step_x = columns->step;
  header->src_step_y = rows->step;
  ReplicateToUnits(header->number);
}

}  // namespace kova
