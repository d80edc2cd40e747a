// Writes the Config Block: the network header, then each block's record and
// weights, each padded with zero words to its header_size and weights_size.

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "kova/qb3340/block_kinds.h"
#include "qb3340/loader.h"
#include "refusal_tail.h"
#include "src/compile_call.h"
#include "src/model_buffer.h"

namespace kova {

using qb3340::S_FuncHeader;

bool KOVA_QB3340_Loader::MakeTZMemoryImage(std::uint32_t** out, std::uint32_t* out_size) {
  std::unique_ptr<std::uint32_t[]> image;
  error_text_.clear();
  refusal_rule_.clear();
  refused_block_ = -1;
  try {
    ThrowIf(header_.total_size == 0, "Error MakeTZMemoryImage header total_size = 0",
            kNoLayerLeftRule);
    ThrowIf(total_words_ < 0 || total_words_ > std::numeric_limits<std::int32_t>::max(),
            "Error Alloc Config Block",
            "the whole model does not fit: its header counts the image in 32-bit words, at most " +
                std::to_string(std::numeric_limits<std::int32_t>::max()) + ", and the image has " +
                std::to_string(total_words_) + "; use fewer or smaller layers");
    CheckEngineMemory();
    const auto total = static_cast<std::size_t>(total_words_);
    try {
      image = AllocateModelWords(total);
    } catch (const std::bad_alloc&) {
      ThrowIf(true, "Error Alloc Config Block",
              "the whole model does not fit: this computer has no room for its image, " +
                  std::to_string(total * sizeof(std::uint32_t)) + " bytes");
    }
    // Each part is padded with zeros as it is written, and each block's
    // weights are freed once copied: zeroing the whole image first would
    // touch all of it while every block's weights are still held.
    std::size_t position = 0;
    // Ends the slot of `slot_words` words at `position` whose first
    // `written` bytes are set.
    const auto close_slot = [&](std::size_t written, std::size_t slot_words) {
      auto* slot = reinterpret_cast<std::byte*>(image.get() + position);
      std::memset(slot + written, 0, slot_words * sizeof(std::uint32_t) - written);
      position += slot_words;
    };
    const auto put = [&](const void* bytes, std::size_t byte_count, std::size_t slot_words) {
      std::memcpy(image.get() + position, bytes, byte_count);
      close_slot(byte_count, slot_words);
    };
    put(&header_, sizeof header_, static_cast<std::size_t>(header_.header_size));
    for (std::int32_t i = 0; i < header_.n_blocks; ++i) {
      const std::byte* record = blocks_[i].bytes.get();
      S_FuncHeader func;
      std::memcpy(&func, record, sizeof func);
      const std::size_t record_bytes = qb3340::RecordBytes(func.func_type);
      if (record_bytes == 0) {
        refused_block_ = i;
        ThrowIf(true, "Unknown Function Type In Config Block",
                "the QB3340 has no record of block kind " + std::to_string(func.func_type));
      }
      put(record, record_bytes, static_cast<std::size_t>(func.header_size));
      if (func.weights_size == 0) continue;
      BlockWeights& weights = weights_[i];
      qb3340::MoveBlockFloats(weights.data, image.get() + position);
      close_slot(sizeof(float) * static_cast<std::size_t>(weights.size),
                 static_cast<std::size_t>(func.weights_size));
    }
    std::fill(image.get() + position, image.get() + total, 0u);
  } catch (const std::runtime_error& failure) {
    error_text_ = failure.what();
    if (const auto* refusal = dynamic_cast<const CompileFailure*>(&failure))
      refusal_rule_ = refusal->rule;
    FreeWeights();
    return false;
  }
  FreeWeights();
  *out_size = static_cast<std::uint32_t>(total_words_);
  *out = image.release();
  return true;
}

}  // namespace kova
