#pragma once

namespace kova::testing {

// Threads of this process right now, leaving out those already exiting.
int ThreadCount();
// The same, taken after one thread has come and gone: a sanitizer runtime
// starts a helper thread of its own when the first thread is created.
int BaselineThreadCount();
// Threads of this process that may run on one processor only.
int ThreadsKeptToOneProcessor();

}  // namespace kova::testing
