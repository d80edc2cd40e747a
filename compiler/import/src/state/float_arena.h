#pragma once

// Float data the reader converts or computes (half floats widened, folded
// batch normalizations, spread constants). Records point into it, so it
// lives until the next load clears it.

#include <cstddef>
#include <memory>
#include <vector>

class float_arena {
 public:
  // Room for `count` floats (one at least); null when memory runs out.
  float* Allocate(std::size_t count);
  void Clear() { buffers_.clear(); }

 private:
  std::vector<std::unique_ptr<float[]>> buffers_;
};
