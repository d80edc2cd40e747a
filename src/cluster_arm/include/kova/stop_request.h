#pragma once

#include <atomic>

namespace kova {

// Thrown out of a wait on a board whose threads are being stopped: it
// unwinds the cluster program or the vector-core server to the start of
// its thread, wherever the frame was.
struct BoardStopped {};

// A board's request that every thread waiting on its records gives up.
// A thread sees it once it is bound (BindStopRequest); the host's own
// threads are not bound and bound their waits with deadlines instead.
class StopRequest {
 public:
  void Raise() { raised_.store(true, std::memory_order_seq_cst); }
  void Clear() { raised_.store(false, std::memory_order_seq_cst); }
  bool Raised() const { return raised_.load(std::memory_order_seq_cst); }

 private:
  std::atomic<bool> raised_{false};
};

namespace detail {
inline thread_local const StopRequest* this_thread_stop_request = nullptr;
}  // namespace detail

// From now on the calling thread's waits give up by throwing BoardStopped
// once `request` is raised.
inline void BindStopRequest(const StopRequest& request) {
  detail::this_thread_stop_request = &request;
}

inline void ThrowIfStopping() {
  const StopRequest* stop = detail::this_thread_stop_request;
  if (stop != nullptr && stop->Raised()) throw BoardStopped{};
}

}  // namespace kova
