/*
 * Exercises HandleRegistry's numbering, shared ownership across removal, exhaustion of a narrow
 * handle type and failed construction, counting live objects through Counted.
 */
#include "kova/handle_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

struct Counted {
  // alive is shared by every test; each test's registry and holders are destroyed at its end, so
  // the next test starts from 0.
  static inline int alive = 0;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};

TEST(HandleRegistry, CountsFromOneAndNeverReuses) {
  kova::HandleRegistry<Counted> registry;
  EXPECT_EQ(registry.Create(), 1u);
  EXPECT_EQ(registry.Create(), 2u);
  EXPECT_TRUE(registry.Destroy(1));
  // Handle 1 was freed, yet the next is 3: handles are never reused.
  EXPECT_EQ(registry.Create(), 3u);
  EXPECT_EQ(registry.Find(1), nullptr);
  EXPECT_NE(registry.Find(2), nullptr);
  EXPECT_FALSE(registry.Destroy(1));
  EXPECT_FALSE(registry.Destroy(0));
  // Objects 2 and 3 remain; object 1 went with its registration.
  EXPECT_EQ(Counted::alive, 2);
}

// A thread that found an object keeps it alive through a Destroy from
// another thread; it goes when the last holder lets go.
TEST(HandleRegistry, DestroyedObjectLivesUntilItsFinderLetsGo) {
  kova::HandleRegistry<Counted> registry;
  const auto handle = registry.Create();
  std::shared_ptr<Counted> found = registry.Find(handle);
  EXPECT_TRUE(registry.Destroy(handle));
  EXPECT_EQ(registry.Find(handle), nullptr);
  EXPECT_EQ(Counted::alive, 1);
  found.reset();
  EXPECT_EQ(Counted::alive, 0);

  const auto removed_handle = registry.Create();
  std::shared_ptr<Counted> removed = registry.Remove(removed_handle);
  EXPECT_NE(removed, nullptr);
  EXPECT_EQ(registry.Remove(removed_handle), nullptr);
  EXPECT_EQ(registry.Size(), 0u);
  EXPECT_EQ(Counted::alive, 1);
}

TEST(HandleRegistry, ExhaustedCounterGivesZeroAndRegistersNothing) {
  kova::HandleRegistry<Counted, std::uint8_t> registry;
  // A uint8_t handle has 255 values after 0; the 64-bit counter then reaches 256, past the last,
  // instead of wrapping to 0.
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
