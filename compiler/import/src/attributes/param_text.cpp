/*
 * Formats and parses the parameter text with std::to_chars and std::from_chars. The writer puts
 * one space before every field except the first, and the reader skips any run of spaces, so a Word
 * must not contain a space or it would be read back as two fields. A field that does not parse
 * leaves the caller's fallback in place.
 */
#include "attributes/param_text.h"

void param_writer::Separate() {
  if (!text_.empty()) text_ += ' ';
}

param_writer& param_writer::Int(std::int64_t value) {
  Separate();
  char digits[24];
  // 24 characters hold any int64: at most 19 digits plus a sign.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
  return *this;
}

param_writer& param_writer::Float(float value) {
  Separate();
  // FLT_MAX takes 39 digits before the point: 64 characters always suffice.
  char digits[64];
  // Fixed notation with six decimals, so 0.1f is written as "0.100000" and 2.5f as "2.500000".
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
  text_.append(digits, end);
  return *this;
}

param_writer& param_writer::Word(std::string_view word) {
  Separate();
  text_ += word;
  return *this;
}

std::string_view param_reader::Next() {
  const auto start = text_.find_first_not_of(' ');
  // Only spaces, or nothing, remain: the reader empties itself, so every later read gives its
  // fallback.
  if (start == std::string_view::npos) {
    text_ = {};
    return {};
  }
  text_.remove_prefix(start);
  const auto end = text_.find(' ');
  const std::string_view field = text_.substr(0, end);
  // The separating space is left in place, and the next call skips it.
  text_.remove_prefix(end == std::string_view::npos ? text_.size() : end);
  return field;
}

std::int32_t param_reader::Int(std::int32_t fallback) {
  const std::string_view field = Next();
  std::int32_t value = fallback;
  // from_chars leaves `value` unchanged on failure. A missing or non-numeric field, or one beyond
  // int32 range, gives the fallback, and trailing characters after the digits are ignored ("12x"
  // reads as 12).
  std::from_chars(field.data(), field.data() + field.size(), value);
  return value;
}

float param_reader::Float(float fallback) {
  const std::string_view field = Next();
  float value = fallback;
  std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
  return value;
}

std::string param_reader::Word(std::string fallback) {
  const std::string_view field = Next();
  // Next gives an empty field only once the text has ended, so the fallback stands for "no more
  // fields".
  return field.empty() ? fallback : std::string(field);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  param_reader read(text);
  // The empty fallback marks the end of the text and stops the loop.
  for (std::string word = read.Word(""); !word.empty(); word = read.Word("")) words.push_back(word);
  return words;
}
