#pragma once

#include <cstddef>
#include <string>

#include <nettle/sha2.h>

namespace kova::testing {

// SHA-256 over bytes handed in one piece or several, as lower-case hex.
class Sha256Digest {
 public:
  Sha256Digest();
  Sha256Digest& Add(const void* bytes, std::size_t size);
  std::string Hex();

 private:
  sha256_ctx context_;
};

std::string Sha256Hex(const void* bytes, std::size_t size);

}  // namespace kova::testing
