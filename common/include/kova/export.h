#pragma once

// Marks a function exported from one of the kit's shared libraries. Everything
// else is hidden (the build sets hidden visibility by default).
#ifndef KOVA_API
#define KOVA_API extern "C" __attribute__((visibility("default")))
#endif
