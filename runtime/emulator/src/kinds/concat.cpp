/*
 * Concat along the width joins two operands' rows. Init checks the geometry and both operands'
 * channels, then places an output with n_in_channels planes. Operate copies each output row as the
 * first operand's row followed by the last source group's row. Axis 0 is virtual, so later layers
 * read its sources, and other axes set up and run nothing.
 */
#include "concat.h"

#include <cstring>

#include "../plane_layout.h"
#include "record_copy.h"

namespace kova::emulator {

void C_Concat::KeepRecord(std::span<const std::uint32_t> record) {
  header_copy = CopyRecord<qb3340::S_ConcatHeader>(record);
}

std::uint64_t C_Concat::InputPlaneFloats() const {
  // Only axis 2 reads planes, so 0 makes CheckDataFlow ask nothing of the sources.
  return header_copy.axis == 2 ? PlaneFloats(header_copy.width, header_copy.height) : 0;
}

bool C_Concat::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  KeepRecord(record);
  const auto& h = header_copy;
  if (h.axis != 2) return true;  // virtual along the channels; other axes run nothing
  // The output's rows are the two operands' rows joined, and both operands
  // bring the channels the layer writes.
  if (h.width <= 0 || h.height <= 0 || h.n_in_channels <= 0 || h.out_height != h.height ||
      h.out_width != 2 * std::int64_t{h.width} || h.even_out_width != h.out_width ||
      SourceChannels(0) < h.n_in_channels || SourceChannels(LastSourceGroup()) < h.n_in_channels) {
    // A shape or channel mismatch is refused with reason 9.
    SetReason(9);
    return false;
  }
  // Its readers see the channels it writes.
  channels = h.n_in_channels;
  return PlaceOutput(
      qb3340::OutputOf(qb3340::kConcatBlock, {h.out_width, h.out_height, h.n_in_channels}));
}

bool C_Concat::Operate() {
  const auto& h = header_copy;
  if (h.axis != 2) return true;
  const std::uint64_t in_plane = PlaneFloats(h.width, h.height);
  // Input rows use the pitch from Even(width), while output rows below are packed at exactly 2 ×
  // width.
  const std::uint64_t in_row = Even(h.width);
  const std::uint64_t out_plane = PlaneFloats(h.even_out_width, h.out_height);
  const auto width = static_cast<std::uint64_t>(h.width);
  const std::uint64_t out_row = 2 * width;
  // The second operand comes from the last source group, not from group 1.
  const std::size_t second = LastSourceGroup();
  for (int c = 0; c < h.n_in_channels; ++c) {
    const float* a = ChannelPlane(0, c, in_plane);
    const float* b = ChannelPlane(second, c, in_plane);
    float* plane = out + c * out_plane;
    for (int y = 0; y < h.height; ++y) {
      // With width 3, output row y takes a's 3 values at columns 0–2 and b's at columns 3–5.
      std::memcpy(plane + y * out_row, a + y * in_row, width * 4);
      std::memcpy(plane + y * out_row + width, b + y * in_row, width * 4);
    }
  }
  return true;
}

DumpShape C_Concat::Dump() const {
  const auto& h = header_copy;
  // A virtual concat has nothing to dump.
  if (IsVirtualConcat()) return {};
  return {"_concat", h.width, h.height, h.n_in_channels, h.out_width, h.out_height, h.n_filters};
}

}  // namespace kova::emulator
