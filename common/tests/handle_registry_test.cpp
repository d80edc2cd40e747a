#include "kova/handle_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace {

struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST(HandleRegistry, CountsFromOneAndNeverReuses) {
  kova::HandleRegistry<Counted> registry;
  EXPECT_EQ(registry.Create(), 1u);
  EXPECT_EQ(registry.Create(), 2u);
  EXPECT_TRUE(registry.Destroy(1));
  EXPECT_EQ(registry.Create(), 3u);
  EXPECT_EQ(registry.Find(1), nullptr);
  EXPECT_NE(registry.Find(2), nullptr);
  EXPECT_FALSE(registry.Destroy(1));
  EXPECT_FALSE(registry.Destroy(0));
  EXPECT_EQ(Counted::alive, 2);
}

TEST(HandleRegistry, ExhaustedCounterGivesZeroAndRegistersNothing) {
  kova::HandleRegistry<Counted, std::uint8_t> registry;
  for (int i = 1; i <= 255; ++i) ASSERT_EQ(registry.Create(), i);
  EXPECT_EQ(registry.Create(), 0u);
  EXPECT_EQ(registry.Size(), 255u);
}

TEST(HandleRegistry, FailedConstructionRegistersNothing) {
  struct Throws {
    Throws() { throw std::runtime_error("no"); }
  };
  kova::HandleRegistry<Throws> registry;
  EXPECT_THROW(registry.Create(), std::runtime_error);
  EXPECT_EQ(registry.Size(), 0u);
}

}  // namespace
