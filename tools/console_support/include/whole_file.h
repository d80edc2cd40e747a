#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kova::console {

// The whole content of a file. Throws "File <name> is not found." when it
// cannot be opened (or is no regular file), "Fail to read file <name>." when
// it cannot be read completely.
std::vector<char> readWholeFile(const std::string& name);

struct WriteFailureTexts {
  const char* cannot_create;
  const char* cannot_write;
};

// Creates or empties the file and writes size bytes. Throws the matching text
// when the file cannot be opened or fully written; a partly written regular
// file is removed first.
void WriteWholeFile(const std::string& name, const void* data, std::size_t size,
                    const WriteFailureTexts& texts);

}  // namespace kova::console
