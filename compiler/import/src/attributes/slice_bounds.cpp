/*
 * Keeps a record's Slice bounds within the height and width axes it cuts, and places a Slice axis
 * on the plane by its distance from the last dimension. NormaliseSliceBounds runs one clamp
 * routine over the height fields, then over the width fields.
 */
#include "attributes/slice_bounds.h"

#include <initializer_list>

namespace {

void LimitSliceAxis(std::int32_t& on, std::int32_t& out, std::int32_t output_size,
                    std::int32_t& start, std::int32_t& end, std::int32_t input_size) {
  // An axis the record does not cut is left untouched; any nonzero flag becomes 1 and the output
  // extent is copied in.
  if (on == 0) return;
  on = 1;
  out = output_size;
  for (std::int32_t* bound : {&start, &end}) {
    // With input_size 10, start -3 becomes 7 and end 20 becomes 10; a bound below -10 stays
    // negative.
    if (*bound < 0) *bound += input_size;
    if (*bound > input_size) *bound = input_size;
  }
}

}  // namespace

void NormaliseSliceBounds(onnx_node& record) {
  LimitSliceAxis(record.slice_on_height, record.slice_out_height, record.output_height,
                 record.slice_start_h, record.slice_end_h, record.input_height);
  LimitSliceAxis(record.slice_on_width, record.slice_out_width, record.output_width,
                 record.slice_start_w, record.slice_end_w, record.input_width);
}

slice_axis SlicePlaneAxis(std::int64_t axis, std::int64_t rank) {
  // In rank 4, axis 2 is 2 from the end, height, and axis 3 is width; rank 0 counts as 4.
  const std::int64_t from_end = (rank > 0 ? rank : 4) - axis;
  return from_end == 2 ? slice_axis::height : from_end == 1 ? slice_axis::width : slice_axis::other;
}
