/*
 * Emulates the dense block. Init copies the record, checks that the chunk geometry matches the
 * weight span, and places a 1 x 1 output of n_filters values. Operate packs the input planes into
 * one vector and lets SyncEMU form one dot product per filter row, chunk by chunk. It then applies
 * either per-filter slopes or the shared activation. The weight span holds filters_even rows of
 * row_words floats, then bias_words bias values, then, for use_relu 3, one slope per filter.
 */
#include "dense.h"

#include <algorithm>

#include "../plane_layout.h"
#include "activation.h"
#include "kova/qb3340/engine_rules.h"
#include "kova/saturating.h"
#include "record_copy.h"

namespace kova::emulator {

// The chunk words must cover the filter rows, the weights hold them and the
// bias, and the vector fits its work buffer.
bool C_Dense::CheckChunks() const {
  const auto& h = header_copy;
  const auto& c = h.chunks;
  if (h.width <= 0 || h.height <= 0 || h.n_in_channels <= 0 || h.n_filters <= 0) return false;
  // Three sizes from the record can pass 63 bits; saturated, they fit no row.
  const std::uint64_t values = saturating::Multiply(h.width, h.height, h.n_in_channels);
  // Floats in the filter table; the bias region and the slopes start right after it.
  const std::int64_t table = static_cast<std::int64_t>(c.row_words) * c.filters_even;
  const std::int64_t slopes = h.use_relu == 3 ? h.n_filters : 0;
  // The bias region is counted whenever there is a bias or there are slopes, since the slopes sit
  // behind it; e.g. 10 filters with use_relu 3 and bias_words 10 need 20 floats after the table.
  const std::int64_t after_table = (h.has_bias != 0 || slopes != 0 ? c.bias_words : 0) + slopes;
  return qb3340::DenseRefusal(c) == nullptr &&
         qb3340::AppliesActivation(qb3340::kDenseBlock, h.use_relu) && c.row_words > 0 &&
         static_cast<std::uint64_t>(c.row_words) >= values &&
         c.filters_even >= h.n_filters && c.chunk_filters > 0 && c.full_chunks >= 0 &&
         c.rest_filters >= 0 &&
         static_cast<std::int64_t>(c.full_chunks) * c.chunk_filters + c.rest_filters ==
             c.filters_even &&
         c.bias_words >= (h.has_bias != 0 ? h.n_filters : 0) &&
         table + after_table <= static_cast<std::int64_t>(weights_.size());
}

bool C_Dense::Init(std::span<const std::uint32_t> record, std::span<const float> weights) {
  header_copy = CopyRecord<qb3340::S_DenseHeader>(record);
  weights_ = weights;
  const auto& h = header_copy;
  one_pixel_ = IsVector(h.width, h.height);
  // Sizes are clamped to at least 1 so a bad header still yields a stride; CheckChunks rejects
  // such a header right after.
  in_plane_ = ChannelStride(std::max(h.width, 1), std::max(h.height, 1));
  if (!CheckChunks() || SourceChannels(0) < h.n_in_channels) {
    SetReason(9);
    return false;
  }
  vector_ = context.engine->work_buffers[2];
  if (!PlaceOutput(qb3340::OutputOf(qb3340::kDenseBlock, {1, 1, h.n_filters}))) {
    SetReason(2);
    return false;
  }
  return true;
}

void C_Dense::GatherInput(float* vector) const {
  const auto& h = header_copy;
  // The spare element stays 0 when the values are odd in number.
  vector[h.chunks.row_words - 1] = 0.0f;
  if (one_pixel_) {
    // A 1 x 1 input keeps one value per channel, read with a plane stride of 1.
    for (int c = 0; c < h.n_in_channels; ++c) vector[c] = *ChannelPlane(0, c, 1);
    return;
  }
  // Rows sit Even(width) floats apart and only the width real values of each row are packed,
  // channel after channel; width 3, height 2 and 2 channels give 12 values.
  const std::uint64_t row = Even(static_cast<std::uint64_t>(h.width));
  float* next = vector;
  for (int c = 0; c < h.n_in_channels; ++c) {
    const float* plane = ChannelPlane(0, c, in_plane_);
    for (int y = 0; y < h.height; ++y) next = std::copy_n(plane + y * row, h.width, next);
  }
}

void C_Dense::SyncEMU(const float* vector, int first_filter, int filters) const {
  const auto& h = header_copy;
  const int length = h.chunks.row_words;
  const float* bias = weights_.data() + static_cast<std::size_t>(length) * h.chunks.filters_even;
  for (int r = first_filter; r < first_filter + filters; ++r) {
    const float* weights = weights_.data() + static_cast<std::size_t>(r) * length;
    float s = 0.0f;
    // The sum runs over all row_words, including the spare element that GatherInput set to 0.
    for (int k = 0; k < length; ++k) s += weights[k] * vector[k];
    // Filters past n_filters are padding rows and never take a bias.
    out[r] = h.has_bias != 0 && r < h.n_filters ? s + bias[r] : s;
  }
}

bool C_Dense::Operate() {
  const auto& h = header_copy;
  GatherInput(vector_);
  // E.g. filters_even 10 with chunk_filters 4 is 2 full chunks and a rest of 2, so the third chunk
  // covers filters 8 and 9.
  const int chunks = h.chunks.full_chunks + (h.chunks.rest_filters != 0 ? 1 : 0);
  for (int chunk = 0; chunk < chunks; ++chunk) {
    const bool rest = chunk == h.chunks.full_chunks;
    SyncEMU(vector_, chunk * h.chunks.chunk_filters,
            rest ? h.chunks.rest_filters : h.chunks.chunk_filters);
  }
  // Mode 3 reads one slope per filter from behind the table and the bias region; other modes act
  // on all filters_even values with relu_value.
  if (h.use_relu == 3) {
    const float* slopes = weights_.data() +
                          static_cast<std::size_t>(h.chunks.row_words) * h.chunks.filters_even +
                          h.chunks.bias_words;
    ApplyFilterSlopes(out, h.n_filters, slopes);
  } else {
    ApplyActivation(out, static_cast<std::uint64_t>(h.chunks.filters_even),
                    static_cast<std::uint32_t>(h.use_relu), h.relu_value);
  }
  return true;
}

DumpShape C_Dense::Dump() const {
  const auto& h = header_copy;
  return {"_dense", h.width, h.height, h.n_in_channels, 1, 1, h.n_filters};
}

}  // namespace kova::emulator
