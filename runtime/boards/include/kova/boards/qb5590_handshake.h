#pragma once

// How long the host waits for a cluster program to answer a handshake.

#include <chrono>

namespace kova {

// With several inputs the handshake of the next input waits for a whole run
// of the cluster's functions, so the limit is generous.
inline constexpr std::chrono::milliseconds kHandshakeTimeLimit{60'000};

std::chrono::milliseconds HandshakeTimeLimit();

// For tests only, which would otherwise wait the whole limit for a board
// that never answers. A zero duration restores kHandshakeTimeLimit.
void SetHandshakeTimeLimitForTesting(std::chrono::milliseconds limit);

}  // namespace kova
