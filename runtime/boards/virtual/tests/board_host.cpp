/*
 * Drives one virtual board from the host's side for the tests, with every library call checked by
 * a gtest expectation. The constructor opens, resets and initialises the board. Accesses are
 * opened on first use per cluster and core pair and cached in `accesses_`; the destructor closes
 * them before the descriptor, unless `Abandon` emptied both first. All window reads and writes go
 * through the cluster's control-processor access. `StartCluster` must run before `Handshake` or
 * `WaitForWord` on that cluster. Both of those poll until their condition holds or the wait below
 * runs out.
 */
#include "board_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kova/board_program_image.h"

namespace kova::testing {

namespace {

// The limit of every poll, counted from when the poll starts.
constexpr auto kAnswerWait = std::chrono::seconds(20);

template <typename Condition>
bool PollUntil(Condition condition) {
  // The deadline is fixed before the first check, so a condition that already holds answers true
  // at once.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

std::uint32_t WindowAddress(std::uint64_t offset) {
  // The window starts right after the control processor's local memory area: offset 4 gives
  // `CPU_LOCAL_MEMORY_AREA_SIZE` + 4, truncated to 32 bits.
  return static_cast<std::uint32_t>(CPU_LOCAL_MEMORY_AREA_SIZE + offset);
}

BoardHost::BoardHost(VirtualBoardLibraryHandle& library, std::uint32_t index) : library(library) {
  EXPECT_EQ(library.GetBoardDesc(index, &board), VB_RESULT_OK);
  EXPECT_EQ(library.ResetBoard(board), VB_RESULT_OK);
  EXPECT_EQ(library.LoadInitCode(board), VB_RESULT_OK);
}

BoardHost::~BoardHost() {
  // Accesses are closed before the descriptor they were opened on; after `Abandon` the map is
  // empty and nothing is closed.
  for (const auto& [core, access] : accesses_) EXPECT_EQ(library.CloseAccess(access), VB_RESULT_OK);
  // Null after `Abandon`, so a gone library is not called.
  if (board != nullptr) {
    EXPECT_EQ(library.CloseBoardDesc(board), VB_RESULT_OK);
  }
}

void BoardHost::Abandon() {
  accesses_.clear();
  board = nullptr;
}

pl::AccessHandle BoardHost::Access(std::uint32_t cluster, std::uint32_t core) {
  // `operator[]` adds a null entry on first use, so `GetAccess` writes the new handle straight
  // into the cache.
  pl::AccessHandle& access = accesses_[{cluster, core}];
  if (access == nullptr) {
    // The selector takes the core first, then the cluster.
    const pl::CoreSelector selector{core, cluster};
    EXPECT_EQ(library.GetAccess(board, &selector, &access), VB_RESULT_OK);
  }
  return access;
}

std::int32_t BoardHost::Load(std::uint32_t cluster, std::uint32_t core, std::string_view program) {
  const std::vector<std::uint8_t> image =
      board_programs::MakeBoardProgramImage(*board_programs::FindBoardProgram(program));
  return library.LoadProgram(Access(cluster, core), image.data(),
                             static_cast<std::uint32_t>(image.size()));
}

void BoardHost::StartCluster(std::uint32_t cluster, const ddr::ModelHeader& part,
                             std::uint32_t bytes) {
  for (std::uint32_t core = 0; core < VXU_IN_CLUSTER; ++core) {
    // The cluster program is loaded last, after the record is zeroed and holds the model part, so
    // it starts on prepared words.
    ASSERT_EQ(Load(cluster, core, "kova_cluster_tz.abs"), VB_RESULT_OK);
  }
  // One zero buffer serves all three writes; each write takes as many words as it needs.
  const std::vector<std::uint32_t> zeros(6);
  WriteWindow(cluster, offsetof(ddr::CPUInterproc, host_cpu_sync), zeros.data(), 6);
  WriteWindow(cluster, offsetof(ddr::CPUInterproc, cpus_sync), zeros.data(), 6);
  WriteWindow(cluster, offsetof(ddr::CPUInterproc, is_busy), zeros.data(), 1);
  // `bytes` is rounded down to whole words: 1030 bytes writes 257 words.
  WriteWindow(cluster, offsetof(ddr::CPUInterproc, model_header), &part, bytes / 4);
  ASSERT_EQ(Load(cluster, board_programs::kControlProcessor, "kova_cluster_arm.axf"), VB_RESULT_OK);
}

bool BoardHost::Handshake(std::uint32_t cluster) {
  const pl::AccessHandle access = Access(cluster, board_programs::kControlProcessor);
  std::uint32_t host = 0;
  // The host counts in word 0 of the record's first barrier, the cluster in word 1.
  if (library.ReadMemBlock(access, &host, WindowAddress(0), 1) != VB_RESULT_OK) return false;
  // The new count the cluster must reach in word 1.
  ++host;
  if (library.WriteMemBlock(access, &host, WindowAddress(0), 1) != VB_RESULT_OK) return false;
  // Passes once the cluster's count is at least the host's, so a cluster already ahead also
  // passes; a failed read just polls again.
  return PollUntil([&] {
    std::uint32_t answer = 0;
    return library.ReadMemBlock(access, &answer, WindowAddress(4), 1) == VB_RESULT_OK &&
           answer >= host;
  });
}

bool BoardHost::WaitForWord(std::uint32_t cluster, std::uint64_t offset, std::uint32_t value) {
  // A failed read fails the test but does not end the poll.
  return PollUntil([&] { return ReadWindow(cluster, offset, 1)[0] == value; });
}

std::vector<std::uint32_t> BoardHost::ReadWindow(std::uint32_t cluster, std::uint64_t offset,
                                                 std::uint32_t words) {
  std::vector<std::uint32_t> data(words);
  EXPECT_EQ(library.ReadMemBlock(Access(cluster, board_programs::kControlProcessor), data.data(),
                                 WindowAddress(offset), words),
            VB_RESULT_OK);
  return data;
}

void BoardHost::WriteWindow(std::uint32_t cluster, std::uint64_t offset, const void* data,
                            std::uint32_t words) {
  EXPECT_EQ(
      library.WriteMemBlock(Access(cluster, board_programs::kControlProcessor),
                            static_cast<const std::uint32_t*>(data), WindowAddress(offset), words),
      VB_RESULT_OK);
}

}  // namespace kova::testing
