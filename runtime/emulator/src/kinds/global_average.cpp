/*
 * Emulates global average pooling one channel at a time. Init checks that a whole plane fits one
 * slice and precomputes 1 / (width * height). For each channel, Operate copies the plane into a
 * staging slice, zeroes its padding column and sets the sync words. SyncEMU then sums the staged
 * values and scales them into one output value for that channel.
 */
#include "global_average.h"

#include <bit>
#include <cstring>

#include "../plane_layout.h"
#include "element_wise.h"
#include "kova/qb3340/engine_rules.h"
#include "record_copy.h"

namespace kova::emulator {

bool C_GlobalAverage::Init(std::span<const std::uint32_t> record, std::span<const float>) {
  header_copy = CopyRecord<qb3340::S_GlobalAveragePoolingHeader>(record);
  const auto& h = header_copy;
  // Negative sizes are clamped to 0 before the unsigned conversion.
  row_length_ = Even(static_cast<std::uint32_t>(std::max(h.width, 0)));
  plane_ = ChannelStride(static_cast<std::uint32_t>(std::max(h.width, 0)),
                         static_cast<std::uint32_t>(std::max(h.height, 0)));
  // The whole plane is staged in one slice.
  if (!qb3340::PlaneFitsSlice(h.width, h.height) || h.n_in_channels <= 0 ||
      SourceChannels(0) < h.n_in_channels) {
    SetReason(9);
    return false;
  }
  // E.g. a 7 x 7 plane gives a factor of 1/49.
  average_factor_ = 1.0f / static_cast<float>(static_cast<std::uint32_t>(h.width) *
                                              static_cast<std::uint32_t>(h.height));
  if (!PlaceOutput(qb3340::OutputOf(qb3340::kGlobalAveragePoolingBlock, {1, 1, h.n_in_channels}))) {
    SetReason(2);
    return false;
  }
  return true;
}

float C_GlobalAverage::SyncEMU() const {
  const std::uint32_t* words = context.engine->sync_param;
  const float* values = context.engine->staging_slice(static_cast<int>(words[kSyncBuffer]));
  // Word 8 carries the padded row length, so the sum also covers the padding column, which Operate
  // zeroed so that it adds nothing.
  const std::uint64_t n = static_cast<std::uint64_t>(words[kSyncWord8]) * words[kSyncRows];
  float total = 0.0f;
  for (std::uint64_t i = 0; i < n; ++i) total += values[i];
  // The factor travels in word 9 as the bit pattern of a float.
  return total * std::bit_cast<float>(words[kSyncWord9]);
}

bool C_GlobalAverage::Operate() {
  const auto& h = header_copy;
  std::uint32_t* words = context.engine->sync_param;
  for (int c = 0; c < h.n_in_channels; ++c) {
    // Even channels use staging slice 0 and odd channels slice 1.
    const std::uint32_t buffer = static_cast<std::uint32_t>(c % 2);
    float* slice = context.engine->staging_slice(static_cast<int>(buffer));
    std::memcpy(slice, ChannelPlane(0, c, plane_), Round64(row_length_ * h.height) * 4);
    // The padding column of an odd width is no data.
    if (h.width % 2 != 0) {
      for (int y = 0; y < h.height; ++y) slice[y * row_length_ + h.width] = 0.0f;
    }
    words[kSyncBuffer] = buffer;
    words[kSyncLastTile] = 1;  // the whole plane is one tile
    words[kSyncRowLength] = static_cast<std::uint32_t>(row_length_);
    words[kSyncRows] = static_cast<std::uint32_t>(h.height);
    words[kSyncWord8] = static_cast<std::uint32_t>(row_length_);
    words[kSyncWord9] = std::bit_cast<std::uint32_t>(average_factor_);
    out[c] = SyncEMU();
  }
  return true;
}

DumpShape C_GlobalAverage::Dump() const {
  const auto& h = header_copy;
  // The output sizes come from the header, while the channel count passes through unchanged.
  return {"_globAverPool", h.width,      h.height,       h.n_in_channels,
          h.out_width,     h.out_height, h.n_in_channels};
}

}  // namespace kova::emulator
