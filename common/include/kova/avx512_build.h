#pragma once

// Marks the AVX-512 build of a hot loop written in plain vector types of
// sixteen floats (and narrower): compiled for AVX-512F, which has twice the
// lanes of AVX2 and thirty-two registers. Such a build is run only where the
// processor has AVX-512F (RunnableBuilds in kova/runnable_builds.h).
#if defined(__x86_64__)
#define KOVA_AVX512_BUILD __attribute__((target("avx512f"), flatten))
#else
#define KOVA_AVX512_BUILD __attribute__((flatten))
#endif
