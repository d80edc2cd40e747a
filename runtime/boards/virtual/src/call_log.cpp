#include "call_log.h"

#include <algorithm>

namespace kova::virtual_boards {

// Sequences start at 1, so call n goes to slot (n-1) mod 4096. Call 4097 overwrites call 1.
void CallLog::Add(VirtualBoardCall call) {
  call.sequence = ++added_;
  ring_[(call.sequence - 1) % ring_.size()] = call;
}

std::uint32_t CallLog::Copy(VirtualBoardCall* calls, std::uint32_t capacity) const {
  // Holds only the calls made since the last Clear, capped at the ring size. Copy returns the
  // newest `count` of them, oldest first.
  const std::uint64_t held = std::min<std::uint64_t>(added_ - cleared_at_, ring_.size());
  const std::uint64_t count = std::min<std::uint64_t>(held, capacity);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t sequence = added_ - count + 1 + i;
    calls[i] = ring_[(sequence - 1) % ring_.size()];
  }
  return static_cast<std::uint32_t>(count);
}

void CallLog::Clear() { cleared_at_ = added_; }

}  // namespace kova::virtual_boards
