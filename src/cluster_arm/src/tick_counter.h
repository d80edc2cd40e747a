#pragma once

#include <cstdint>

namespace kova {

// Measures the time of each function of a frame.
class TickCounter {
 public:
  virtual ~TickCounter() = default;
  virtual void StartInterval() = 0;
  virtual std::uint32_t FinishInterval() = 0;
  // Frames per second for a frame of `ticks`.
  virtual double FPS(std::uint32_t ticks) = 0;
};

// Over a down-counting timer register. The simulator has no timer: its
// register is a word that stays 0, so every interval is 0 ticks and the
// frame rate 0.
class DIT_TickCounter final : public TickCounter {
 public:
  explicit DIT_TickCounter(const volatile std::uint32_t* value_reg) : value_reg(value_reg) {}
  void StartInterval() override { start_interval_value = *value_reg; }
  std::uint32_t FinishInterval() override { return start_interval_value - *value_reg; }
  double FPS(std::uint32_t) override { return 0.0; }

 private:
  const volatile std::uint32_t* value_reg;
  std::uint32_t start_interval_value = 0;
};

}  // namespace kova
