// Every way a host gives up a board ends the board's threads: a reset, the
// descriptor's close, and unloading the library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>

#include "board_host.h"
#include "model_builder.h"
#include "process_threads.h"

namespace kova::testing {
namespace {

// Two clusters waiting in the middle of a frame: 2 x (cluster program +
// four vector cores) threads, asleep on their barriers.
void StartTwoClusters(BoardHost& host) {
  ModelBuilder builder;
  builder.Output(builder.Abs(builder.Input(4, 4, 2)));
  const std::vector<std::uint32_t> model = builder.Build();
  const auto& part = *reinterpret_cast<const ddr::ModelHeader*>(model.data());
  for (const std::uint32_t cluster : {1u, 3u}) {
    host.StartCluster(cluster, part, part.total_length);
    ASSERT_TRUE(host.Handshake(cluster));
    ASSERT_TRUE(host.Handshake(cluster));
  }
}

TEST(VirtualBoardStop, EveryWayOfGivingUpTheBoardJoinsItsThreads) {
  const struct {
    const char* name;
    // Gives the board up; the host's destructor then closes what is left.
    std::function<void(VirtualBoardLibraryHandle&, BoardHost&)> stop;
  } ways[] = {
      {"reset", [](auto& library,
                   BoardHost& host) { EXPECT_EQ(library.ResetBoard(host.board), VB_RESULT_OK); }},
      {"close",
       [](auto& library, BoardHost& host) {
         EXPECT_EQ(library.CloseBoardDesc(host.board), VB_RESULT_OK);
         // The host's own close at its end is then refused.
         EXPECT_EQ(library.ResetBoard(host.board), VB_RESULT_FAILURE);
         ASSERT_EQ(library.GetBoardDesc(0, &host.board), VB_RESULT_OK);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const int baseline = BaselineThreadCount();
    VirtualBoardLibraryHandle library;
    BoardHost host(library);
    StartTwoClusters(host);
    EXPECT_EQ(ThreadCount(), baseline + 10);
    way.stop(library, host);
    EXPECT_EQ(ThreadCount(), baseline);
  }
}

// The runtime frees its library handle on every Destroy: whoever lets go
// last unloads the library, and that ends the boards' threads, even of
// boards still open.
TEST(VirtualBoardStop, UnloadingTheLibraryJoinsItsThreads) {
  const int baseline = BaselineThreadCount();
  VirtualBoardLibraryHandle library;
  BoardHost host(library);
  StartTwoClusters(host);
  EXPECT_EQ(ThreadCount(), baseline + 10);
  library.Close();
  host.Abandon();  // its handles died with the library
  EXPECT_EQ(ThreadCount(), baseline);
  const std::string path = VirtualBoardLibraryHandle::PathOf("libqb5590load.so");
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
}

}  // namespace
}  // namespace kova::testing
