// Writes the Config Block: the network header, then each block's record and
// weights, each padded with zero words to its header_size and weights_size.

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "qb3340/loader.h"
#include "src/model_buffer.h"

namespace kova {

using qb3340::S_FuncHeader;

bool KOVA_QB3340_Loader::MakeTZMemoryImage(std::uint32_t** out, std::uint32_t* out_size) {
  std::unique_ptr<std::uint32_t[]> image;
  try {
    ThrowIf(header_.total_size == 0, "Error MakeTZMemoryImage header total_size = 0");
    ThrowIf(total_words_ < 0 || total_words_ > std::numeric_limits<std::int32_t>::max(),
            "Error Alloc Config Block");
    const auto total = static_cast<std::size_t>(total_words_);
    try {
      image = AllocateModelWords(total);
    } catch (const std::bad_alloc&) {
      ThrowIf(true, "Error Alloc Config Block");
    }
    std::fill_n(image.get(), total, 0u);
    std::memcpy(image.get(), &header_, sizeof header_);
    std::size_t position = static_cast<std::size_t>(header_.header_size);
    for (std::int32_t i = 0; i < header_.n_blocks; ++i) {
      const std::byte* record = blocks_[i].bytes.get();
      S_FuncHeader func;
      std::memcpy(&func, record, sizeof func);
      const std::size_t record_bytes = qb3340::RecordBytes(func.func_type);
      ThrowIf(record_bytes == 0, "Unknown Function Type In Config Block");
      std::memcpy(image.get() + position, record, record_bytes);
      position += static_cast<std::size_t>(func.header_size);
      if (func.weights_size == 0) continue;
      const BlockWeights& weights = weights_[i];
      std::memcpy(image.get() + position, weights.data.get(),
                  sizeof(float) * static_cast<std::size_t>(weights.size));
      position += static_cast<std::size_t>(func.weights_size);
    }
  } catch (const std::runtime_error& failure) {
    error_text_ = failure.what();
    FreeWeights();
    return false;
  }
  FreeWeights();
  *out_size = static_cast<std::uint32_t>(total_words_);
  *out = image.release();
  return true;
}

}  // namespace kova
