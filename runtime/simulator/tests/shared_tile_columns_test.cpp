// The weight columns a cluster's cores share per convolution step: every
// core must read the columns of its own step, whoever built which part, and
// each part is built once when nobody falls behind.
#include "kova/shared_tile_columns.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kova::testing {
namespace {

float Value(std::uint64_t step, std::size_t x, std::size_t i) {
  return static_cast<float>(step * 100000 + x * 100 + i);
}

// Fills rows [first, end) with the step's values and counts the rows built.
auto Builder(std::uint64_t step, std::size_t row_floats, std::size_t& rows_built) {
  return [=, &rows_built](std::size_t first, std::size_t end, float* columns) {
    for (std::size_t x = first; x < end; ++x) {
      for (std::size_t i = 0; i < row_floats; ++i) columns[x * row_floats + i] = Value(step, x, i);
    }
    rows_built += end - first;
  };
}

// The first mismatch of the step's columns, or an empty string.
std::string Mismatch(const float* columns, std::uint64_t step, std::size_t rows, std::size_t row_floats) {
  for (std::size_t x = 0; x < rows; ++x) {
    for (std::size_t i = 0; i < row_floats; ++i) {
      if (columns[x * row_floats + i] != Value(step, x, i)) {
        return "step " + std::to_string(step) + " row " + std::to_string(x) + " float " + std::to_string(i);
      }
    }
  }
  return {};
}

struct ColumnsShape {
  std::size_t rows, row_floats;
};

// Cores taking their turns one after another: the first builds every part,
// the others build none. Row counts not divisible by four leave the last
// parts short or empty; a step larger than a slot is built by each core.
TEST(SharedTileColumnsTest, EachPartIsBuiltOnceAndEveryCoreReadsItsStep) {
  const ColumnsShape shapes[] = {{1, 8}, {3, 8}, {5, 16}, {48, 32}, {240, 256},
                                 {SharedTileColumns::kSlotFloats / 8 + 1, 8}};
  for (const ColumnsShape& shape : shapes) {
    SCOPED_TRACE(::testing::Message() << shape.rows << " rows of " << shape.row_floats);
    const bool fits = shape.rows * shape.row_floats <= SharedTileColumns::kSlotFloats;
    SharedTileColumns shared;
    std::vector<float> own[VXU_IN_CLUSTER];
    for (int s = 0; s < 3; ++s) {
      std::size_t rows_built = 0;
      for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
        const std::uint64_t step = shared.NextStep(core);
        const float* columns = shared.Columns(core, step, shape.rows, shape.row_floats, own[core],
                                              Builder(step, shape.row_floats, rows_built));
        ASSERT_EQ(Mismatch(columns, step, shape.rows, shape.row_floats), "");
      }
      EXPECT_EQ(rows_built, fits ? shape.rows : VXU_IN_CLUSTER * shape.rows);
    }
  }
}

// Parts marked built in a slot belong to the steps before a reset; the
// same step numbers after it are built afresh.
TEST(SharedTileColumnsTest, ResetForgetsTheStepsBuiltBefore) {
  SharedTileColumns shared;
  std::vector<float> own;
  std::size_t rows_built = 0;
  for (int s = 0; s < 2; ++s) {
    const std::uint64_t step = shared.NextStep(0);
    shared.Columns(0, step, 8, 8, own, Builder(step + 7, 8, rows_built));
  }
  shared.Reset();
  for (int s = 0; s < 2; ++s) {
    const std::uint64_t step = shared.NextStep(0);
    ASSERT_EQ(step, static_cast<std::uint64_t>(s + 1));
    ASSERT_EQ(Mismatch(shared.Columns(0, step, 8, 8, own, Builder(step, 8, rows_built)), step, 8, 8), "");
  }
}

// Four threads as the cores, stepping together as the cluster CPU's
// barrier makes them; one core now and then stalls in the middle of a
// part, so the others find it unfinished and build their own columns.
TEST(SharedTileColumnsTest, CoresRunningTogetherReadTheColumnsOfTheirStep) {
  constexpr std::size_t kRows = 48;
  constexpr std::size_t kRowFloats = 32;
  constexpr int kSteps = 400;
  SharedTileColumns shared;
  std::barrier step_barrier(VXU_IN_CLUSTER);
  std::string mismatches[VXU_IN_CLUSTER];
  std::vector<std::thread> cores;
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
    cores.emplace_back([&, core] {
      std::vector<float> own;
      std::size_t rows_built = 0;
      for (int s = 0; s < kSteps; ++s) {
        step_barrier.arrive_and_wait();
        const std::uint64_t step = shared.NextStep(core);
        const auto build = Builder(step, kRowFloats, rows_built);
        const float* columns =
            shared.Columns(core, step, kRows, kRowFloats, own, [&](std::size_t first, std::size_t end, float* c) {
              if (core == 2 && s % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
              build(first, end, c);
            });
        if (mismatches[core].empty()) mismatches[core] = Mismatch(columns, step, kRows, kRowFloats);
      }
    });
  }
  for (std::thread& core : cores) core.join();
  for (const std::string& mismatch : mismatches) EXPECT_EQ(mismatch, "");
}

}  // namespace
}  // namespace kova::testing
