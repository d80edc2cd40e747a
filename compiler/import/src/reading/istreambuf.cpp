#include "reading/istreambuf.h"

namespace onnx_reader {

istreambuf::streambuf::streambuf(const void* bytes, std::int32_t size) {
  // The get area is read-only in practice; std::streambuf only takes char*.
  char* begin = const_cast<char*>(static_cast<const char*>(bytes));
  setg(begin, begin, begin + size);
}

istreambuf::istreambuf(const void* bytes, std::int32_t size)
    : std::istream(nullptr), buffer(bytes, size) {
  rdbuf(&buffer);
}

}  // namespace onnx_reader
