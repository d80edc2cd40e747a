/*
 * Turns whatever a compile call's body throws into a result code and error text.
 */
#include "compile_call.h"

#include <new>

namespace kova {

int RunCompileCall(std::string& error_text, const std::function<void()>& body) {
  try {
    body();
    return 0;
  } catch (const CompileFailure& failure) {
    error_text = failure.what();
    return failure.code;
  } catch (const std::bad_alloc&) {
    error_text = "Not enough memory";
    return 1;
  } catch (const std::exception& error) {
    error_text = error.what();
    return 4;
  }
}

}  // namespace kova
