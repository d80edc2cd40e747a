#pragma once

// The parameter text that carries a node's attributes from the operator gate
// to the record: values separated by single spaces, floats with six decimals.
// Formatting and parsing ignore the process locale, which a host program may
// have changed.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class param_writer {
 public:
  param_writer& Int(std::int64_t value);
  param_writer& Float(float value);
  param_writer& Word(std::string_view word);
  std::string& text() { return text_; }

 private:
  void Separate();
  std::string text_;
};

class param_reader {
 public:
  explicit param_reader(std::string_view text) : text_(text) {}
  // Each read takes the next field, or gives the default once the text ends.
  std::int32_t Int(std::int32_t fallback);
  float Float(float fallback);
  std::string Word(std::string fallback);

 private:
  std::string_view Next();
  std::string_view text_;
};

// The space-separated words of a fold text.
std::vector<std::string> SplitWords(const std::string& text);
