/*
 * Wraps nettle's SHA-256 context: the constructor starts it, Add feeds byte ranges and returns the
 * object for chaining, Hex finishes it and renders lower-case hex; Sha256Hex does all three for
 * one buffer.
 */
#include "sha256_digest.h"

#include <cstdint>

namespace kova::testing {

Sha256Digest::Sha256Digest() { sha256_init(&context_); }

Sha256Digest& Sha256Digest::Add(const void* bytes, std::size_t size) {
  sha256_update(&context_, size, static_cast<const std::uint8_t*>(bytes));
  return *this;
}

std::string Sha256Digest::Hex() {
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context_, SHA256_DIGEST_SIZE, digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    // High nibble first, so each byte becomes two digits.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

std::string Sha256Hex(const void* bytes, std::size_t size) {
  return Sha256Digest().Add(bytes, size).Hex();
}

}  // namespace kova::testing
