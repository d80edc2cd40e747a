#pragma once

namespace kova::testing {

// Threads of this process right now.
int ThreadCount();

}  // namespace kova::testing
