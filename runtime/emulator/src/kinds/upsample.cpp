/*
 * Upsample stages each channel's whole input plane in a slice. SyncEMU repeats every value f =
 * stride times across and down into a result slice, and Operate copies that slice to the channel's
 * output plane. Init must size the rows and planes first.
 */
#include "upsample.h"

#include <cstring>

#include "../plane_layout.h"
#include "kova/qb3340/engine_rules.h"
#include "record_copy.h"

namespace kova::emulator {

bool C_Upsample::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_UpsamleHeader>(record);
  const auto& h = header_copy;
  // Reason 9 covers three cases: UpsampleRefusal names a problem, there are no channels, or the
  // source holds fewer channels than the record.
  if (qb3340::UpsampleRefusal(h) != nullptr || h.n_in_channels <= 0 ||
      SourceChannels(0) < h.n_in_channels) {
    SetReason(9);
    return false;
  }
  in_row_ = Even(static_cast<std::uint64_t>(h.width));
  in_plane_ = PlaneFloats(h.width, h.height);
  // Output rows keep the even row length every reader of a plane expects.
  out_row_ = Even(static_cast<std::uint64_t>(h.out_width));
  out_plane_ = PlaneFloats(h.out_width, h.out_height);
  return PlaceOutput(
      qb3340::OutputOf(qb3340::kUpsampleBlock, {h.out_width, h.out_height, h.n_in_channels}));
}

void C_Upsample::SyncEMU(const float* input, float* result) const {
  const auto& h = header_copy;
  const int f = h.stride;
  for (int y = 0; y < h.out_height; ++y) {
    // Output row y reads input row y / f. With f = 2, rows 4 and 5 both read row 2, and each
    // column x reads column x / f the same way.
    const float* row = input + (y / f) * in_row_;
    float* target = result + y * out_row_;
    for (int x = 0; x < h.out_width; ++x) target[x] = row[x / f];
    // An odd out_width leaves one padding column, which is zeroed.
    if (out_row_ > static_cast<std::uint64_t>(h.out_width)) target[h.out_width] = 0.0f;
  }
}

bool C_Upsample::Operate() {
  const auto& h = header_copy;
  for (int c = 0; c < h.n_in_channels; ++c) {
    // Even channels use slice pair 0 and odd channels use pair 1.
    const int buffer = c % 2;
    float* slice = context.engine->staging_slice(buffer);
    float* result = context.engine->result_slice(buffer);
    std::memcpy(slice, ChannelPlane(0, c, in_plane_), Round64(in_row_ * h.height) * 4);
    SyncEMU(slice, result);
    std::memcpy(out + c * out_plane_, result, out_plane_ * 4);
  }
  return true;
}

DumpShape C_Upsample::Dump() const {
  const auto& h = header_copy;
  return {"_upsample", h.width,      h.height,       h.n_in_channels,
          h.out_width, h.out_height, h.n_in_channels};
}

}  // namespace kova::emulator
