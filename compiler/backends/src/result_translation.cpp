/*
 * Maps each back-end family's result code to the library's result codes by indexing a per-family
 * table. On any failure it publishes that family's error text as the library's last error. The two
 * tables share their first five entries; QB5590 adds unsupported operation at index 5.
 */
#include "result_translation.h"

#include <array>
#include <span>
#include <string>

#include "kova_compiler.h"
#include "published_error.h"
#include "qb3340/loader.h"
#include "qb5590/loader.h"

namespace kova {
namespace {

int Translate(int code, std::span<const int> table, const std::string& family_text) {
  // Success leaves the published text as it was.
  if (code == KOVA_COMPILER_RESULT_OK) return KOVA_COMPILER_RESULT_OK;
  PublishError(family_text);
  // A code outside the table, such as 5 from QB3340 or any negative one, becomes invalid model;
  // the text is still published.
  if (code < 0 || static_cast<std::size_t>(code) >= table.size()) {
    return KOVA_COMPILER_RESULT_INVALID_MODEL;
  }
  return table[code];
}

}  // namespace

int TranslateQB3340Result(int code) {
  static const std::array<int, 5> table = {
      KOVA_COMPILER_RESULT_OK, KOVA_COMPILER_RESULT_MEMORY_ALLOCATION_ERROR,
      KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR, KOVA_COMPILER_RESULT_INVALID_PARAMETER,
      KOVA_COMPILER_RESULT_INVALID_MODEL};
  return Translate(code, table, KOVA_QB3340_Loader::LastErrorText());
}

int TranslateQB5590Result(int code) {
  static const std::array<int, 6> table = {KOVA_COMPILER_RESULT_OK,
                                           KOVA_COMPILER_RESULT_MEMORY_ALLOCATION_ERROR,
                                           KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR,
                                           KOVA_COMPILER_RESULT_INVALID_PARAMETER,
                                           KOVA_COMPILER_RESULT_INVALID_MODEL,
                                           KOVA_COMPILER_RESULT_UNSUPPORTED_OPERATION};
  return Translate(code, table, KOVA_QB5590_Loader::LastErrorText());
}

}  // namespace kova
