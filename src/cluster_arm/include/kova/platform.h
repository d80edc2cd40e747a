#pragma once

// The few things the cluster program needs from the processor it runs on.
// On the host the "processors" are threads; everything else is plain C++.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <thread>

namespace kova::platform {

// Tells the processor that the caller is busy-waiting, so a sibling
// hardware thread gets the pipeline meanwhile.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

}  // namespace kova::platform
