#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>

namespace onnx_reader {

// An input stream over the caller's bytes, copying nothing. Reading past the
// end gives end-of-file.
class istreambuf : public std::istream {
 public:
  istreambuf(const void* bytes, std::int32_t size);

 private:
  class streambuf : public std::streambuf {
   public:
    streambuf(const void* bytes, std::int32_t size);
  };

  streambuf buffer;
};

}  // namespace onnx_reader
