#pragma once

// Inside a library failures travel as exceptions; at its boundary they turn
// back into the boundary's result codes. A failure thrown as the code type
// itself keeps its value; exhausted memory and anything else get the codes
// the caller names. 0 (a value-initialised code) means success.

#include <new>

namespace kova {

// The code for the exception now being handled. Call only inside a handler.
template <typename Code>
Code CodeOfCurrentException(Code no_memory, Code unknown) noexcept {
  try {
    throw;
  } catch (Code code) {
    return code;
  } catch (const std::bad_alloc&) {
    return no_memory;
  } catch (...) {
    return unknown;
  }
}

// Runs `body`, answering 0 or the code of whatever it threw.
template <typename Code, typename Body>
Code CodeOf(Body&& body, Code no_memory, Code unknown) noexcept {
  try {
    body();
    return Code{};
  } catch (...) {
    return CodeOfCurrentException(no_memory, unknown);
  }
}

}  // namespace kova
