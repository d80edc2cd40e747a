#pragma once

// The text a load reports through GetErrorText: warnings and refusals are
// appended in the order the steps meet them; a few refusals replace what
// came before.

#include <string>
#include <string_view>

struct reader_message {
  std::string text;

  void Append(std::string_view more) { text += more; }
  void Replace(std::string_view refusal) { text = refusal; }
};
