#pragma once

namespace kova {

// Map a back-end's code to a tagKOVA_COMPILER_RESULT; a failure publishes
// that family's error text.
int TranslateQB3340Result(int code);
int TranslateQB5590Result(int code);

}  // namespace kova
