#pragma once

#include <string>

namespace kova {

// The compiler library's last-error text: a reference to the error text of
// the back-end whose compile call failed last, read as it stands when asked.
void PublishError(const std::string& family_text);
const char* PublishedError();

}  // namespace kova
