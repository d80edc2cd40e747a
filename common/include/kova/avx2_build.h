#pragma once

// Marks the AVX2 build of a hot loop written once in plain vector types:
// the whole body is inlined into the marked function and compiled for AVX2.
// Such a build is run only where the processor has AVX2 (RunnableBuilds in
// kova/runnable_builds.h).
#if defined(__x86_64__)
#define KOVA_AVX2_BUILD __attribute__((target("avx2"), flatten))
#else
#define KOVA_AVX2_BUILD __attribute__((flatten))
#endif
