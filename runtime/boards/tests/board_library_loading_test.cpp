// Board libraries loaded and freed from several threads at once, as handles
// of several board types made and destroyed on several threads do: whoever
// frees a library last unloads it, which destroys its instance, while
// another thread may be loading it again, whose first call builds a new
// instance. ThreadSanitizer checks that the unload and the next load are
// ordered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "kova/boards/board_access_library.h"
#include "kova/boards/dynamic_library.h"
#include "loaded_libraries.h"

namespace {

using kova::platform::DynamicLibrary;

#if defined(__SANITIZE_THREAD__)
constexpr int kRounds = 100;
#else
constexpr int kRounds = 400;
#endif

constexpr const char* kLibraries[] = {"qb5590load.dll", "qb3340load.dll"};

TEST(BoardLibraryLoading, ThreadsLoadAndFreeTheSameLibrariesAtOnce) {
  constexpr int kThreads = 4;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&failures, t] {
      for (int round = 0; round < kRounds; ++round) {
        DynamicLibrary library;
        if (!library.Load(kLibraries[(t / 2 + round) % 2])) {
          ++failures;
          continue;
        }
        auto* board_count =
            reinterpret_cast<kova::pl::GetBoardCount*>(library.FindSymbol("PL_GetBoardCount"));
        std::uint32_t count = 0;
        if (board_count == nullptr || board_count(&count) != 0 || count == 0) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(IsLoaded("libqb5590load.so")) << "the last to free a library unloads it";
  EXPECT_FALSE(IsLoaded("libqb3340load.so"));
}

}  // namespace
