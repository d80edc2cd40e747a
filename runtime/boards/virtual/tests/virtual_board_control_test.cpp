// The virtual boards' test control: boards and serial numbers, injected
// failures, the call log, board memory and open handles; and the PL_*
// answers they rest on.

#include <gtest/gtest.h>

#include <vector>

#include "board_host.h"

namespace kova::testing {
namespace {

// A rule that matches any board, cluster, core and address. With the default `times` of 0, as
// `busy_read` shows, it keeps failing its calls until `ClearFailures`.
VirtualBoardFailure Rule(VirtualBoardFunction function, std::int32_t result,
                         std::uint32_t times = 0) {
  return {function, VB_ANY, VB_ANY, VB_ANY, VB_ANY, result, times};
}

// Reads up to `capacity` entries, then shrinks the vector to the count answered. With capacity 10
// the newest ten come back.
std::vector<VirtualBoardCall> CallLog(const VirtualBoardControl& control,
                                      std::uint32_t capacity = 8192) {
  std::vector<VirtualBoardCall> calls(capacity);
  calls.resize(control.ReadCallLog(calls.data(), capacity));
  return calls;
}

std::pair<std::uint32_t, std::uint32_t> OpenHandles(const VirtualBoardControl& control) {
  // A sentinel of 99 shows up in a comparison if either count is not written.
  std::pair<std::uint32_t, std::uint32_t> counts{99, 99};
  control.CountOpenHandles(&counts.first, &counts.second);
  return counts;
}

// Rules name a call by what it reaches, not by when it comes: a rule on
// the busy flag of cluster 1 fails those reads only, and a failed call
// does nothing.
TEST(VirtualBoardControl, InjectedFailuresMatchFunctionCoreAndAddress) {
  VirtualBoardLibraryHandle library;
  const VirtualBoardControl& control = *library.control;
  BoardHost host(library);
  const std::uint32_t busy = WindowAddress(offsetof(ddr::CPUInterproc, is_busy));
  // Reads of the busy flag on cluster 1's control processor fail with 7; the fields set below
  // narrow the rule.
  VirtualBoardFailure busy_read = Rule(VB_PL_ReadMemBlock, 7);
  busy_read.cluster = 1;
  busy_read.core = VB_CONTROL_PROCESSOR;
  busy_read.address = busy;
  ASSERT_EQ(control.InjectFailure(&busy_read), VB_RESULT_OK);
  // Only one write to the busy flag fails, on any cluster, since `times` is 1.
  VirtualBoardFailure write = Rule(VB_PL_WriteMemBlock, 8, 1);
  write.address = busy;
  ASSERT_EQ(control.InjectFailure(&write), VB_RESULT_OK);
  // The first two `GetAccess` calls for core 3 fail, on any cluster.
  VirtualBoardFailure core_3 = Rule(VB_PL_GetAccess, 9, 2);
  core_3.core = 3;
  ASSERT_EQ(control.InjectFailure(&core_3), VB_RESULT_OK);

  // This access is for the control processor, not core 3, so the `GetAccess` rule leaves it alone.
  const pl::AccessHandle cluster_1 = host.Access(1, VB_CONTROL_PROCESSOR);
  std::uint32_t word = 0;
  for (int poll = 0; poll < 3; ++poll)
    EXPECT_EQ(library.ReadMemBlock(cluster_1, &word, busy, 1), 7);
  // The next word does not match the rule's address.
  EXPECT_EQ(library.ReadMemBlock(cluster_1, &word, busy + 4, 1), VB_RESULT_OK);
  // Cluster 0 does not match the rule's cluster.
  EXPECT_EQ(library.ReadMemBlock(host.Access(0, VB_CONTROL_PROCESSOR), &word, busy, 1),
            VB_RESULT_OK);

  const std::uint32_t five = 5;
  // This uses up the one-call write rule; the peek below shows that the failed write left 0.
  EXPECT_EQ(library.WriteMemBlock(cluster_1, &five, busy, 1), 8);
  // Arguments are board 0, cluster 1, core, address.
  EXPECT_EQ(control.PeekMemory(0, 1, VB_CONTROL_PROCESSOR, busy, &word, 1), VB_RESULT_OK);
  EXPECT_EQ(word, 0u) << "a failed write wrote";
  EXPECT_EQ(library.WriteMemBlock(cluster_1, &five, busy, 1), VB_RESULT_OK)
      << "the rule was for one call";

  const pl::CoreSelector selector{3, 0};
  pl::AccessHandle access = nullptr;
  EXPECT_EQ(library.GetAccess(host.board, &selector, &access), 9);
  EXPECT_EQ(library.GetAccess(host.board, &selector, &access), 9);
  // Only the host's two control-processor accesses, for clusters 1 and 0, are open.
  EXPECT_EQ(OpenHandles(control).second, 2u) << "a failed access was opened";
  // The rule's two calls are spent, so the third passes.
  EXPECT_EQ(library.GetAccess(host.board, &selector, &access), VB_RESULT_OK);
  EXPECT_EQ(library.CloseAccess(access), VB_RESULT_OK);

  control.ClearFailures();
  EXPECT_EQ(library.ReadMemBlock(cluster_1, &word, busy, 1), VB_RESULT_OK);
  // The 5 comes from the second, successful write.
  EXPECT_EQ(word, 5u);
}

TEST(VirtualBoardControl, CallLogKeepsTheLatestCallsWithWhatTheyNamed) {
  VirtualBoardLibraryHandle library;
  const VirtualBoardControl& control = *library.control;
  // Cleared so that the log holds just the four calls below.
  control.ClearCallLog();
  pl::BoardHandle board = nullptr;
  ASSERT_EQ(library.GetBoardDesc(1, &board), VB_RESULT_OK);
  // Core 1 on cluster 2.
  const pl::CoreSelector selector{1, 2};
  pl::AccessHandle access = nullptr;
  ASSERT_EQ(library.GetAccess(board, &selector, &access), VB_RESULT_OK);
  const std::uint32_t words[3] = {1, 2, 3};
  ASSERT_EQ(library.WriteMemBlock(access, words, 0x100, 3), VB_RESULT_OK);
  std::uint32_t read = 0;
  EXPECT_EQ(library.ReadMemBlock(access, &read, 0x80000, 1),
            VB_RESULT_FAILURE);  // past the core's banks

  const std::vector<VirtualBoardCall> calls = CallLog(control);
  ASSERT_EQ(calls.size(), 4u);
  // `VB_ANY` marks what a call did not name, and a length of 0 marks a call that took no length.
  const struct {
    std::uint32_t function, board, cluster, core, address, length;
    std::int32_t result;
  } expected[] = {
      {VB_PL_GetBoardDesc, 1, VB_ANY, VB_ANY, VB_ANY, 0, VB_RESULT_OK},
      {VB_PL_GetAccess, 1, 2, 1, VB_ANY, 0, VB_RESULT_OK},
      {VB_PL_WriteMemBlock, 1, 2, 1, 0x100, 3, VB_RESULT_OK},
      {VB_PL_ReadMemBlock, 1, 2, 1, 0x80000, 1, VB_RESULT_FAILURE},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    // Sequence numbers rise by one per logged call.
    EXPECT_EQ(calls[i].sequence, calls[0].sequence + i);
    EXPECT_EQ(calls[i].function, expected[i].function);
    EXPECT_EQ(calls[i].board, expected[i].board);
    EXPECT_EQ(calls[i].cluster, expected[i].cluster);
    EXPECT_EQ(calls[i].core, expected[i].core);
    EXPECT_EQ(calls[i].address, expected[i].address);
    EXPECT_EQ(calls[i].length, expected[i].length);
    EXPECT_EQ(calls[i].result, expected[i].result);
  }

  // A host that polls long pushes the oldest calls out.
  for (std::uint32_t poll = 0; poll < VB_CALL_LOG_CAPACITY + 100; ++poll)
    library.ReadMemBlock(access, &read, 4 * (poll % 16), 1);
  // After capacity + 100 polls only the newest `VB_CALL_LOG_CAPACITY` remain.
  const std::vector<VirtualBoardCall> ring = CallLog(control);
  ASSERT_EQ(ring.size(), VB_CALL_LOG_CAPACITY);
  EXPECT_EQ(ring.back().sequence - ring.front().sequence, VB_CALL_LOG_CAPACITY - 1);
  // The last poll was number capacity + 99, so its address is 4 × ((capacity + 99) % 16).
  EXPECT_EQ(ring.back().address, 4u * ((VB_CALL_LOG_CAPACITY + 99) % 16));
  // A smaller buffer gets the newest calls, ending at the same sequence as the full read.
  const std::vector<VirtualBoardCall> latest = CallLog(control, 10);
  ASSERT_EQ(latest.size(), 10u);
  EXPECT_EQ(latest.back().sequence, ring.back().sequence);

  EXPECT_EQ(library.CloseAccess(access), VB_RESULT_OK);
  EXPECT_EQ(library.CloseBoardDesc(board), VB_RESULT_OK);
}

// Descriptors and accesses are counted until closed; an access outlives a
// closed descriptor only as a leak (it answers nothing). A board is open to
// one host at a time.
TEST(VirtualBoardControl, OpenHandlesAreCountedUntilClosed) {
  VirtualBoardLibraryHandle library;
  const VirtualBoardControl& control = *library.control;
  EXPECT_EQ(OpenHandles(control), std::make_pair(0u, 0u));
  pl::BoardHandle board = nullptr;
  ASSERT_EQ(library.GetBoardDesc(0, &board), VB_RESULT_OK);
  pl::BoardHandle second = nullptr;
  // Board 0 is already open, so a second open is refused as busy.
  EXPECT_EQ(library.GetBoardDesc(0, &second), VB_RESULT_BUSY);
  // There are two boards by default, so index 2 is one past the end.
  EXPECT_EQ(library.GetBoardDesc(2, &second), VB_RESULT_FAILURE) << "index = count";
  pl::AccessHandle accesses[3] = {};
  for (std::uint32_t core = 0; core < 3; ++core) {
    const pl::CoreSelector selector{core, 0};
    ASSERT_EQ(library.GetAccess(board, &selector, &accesses[core]), VB_RESULT_OK);
  }
  // Core 4 and cluster 4 are both out of range; the selector is core, then cluster.
  const pl::CoreSelector no_such_core{4, 0}, no_such_cluster{0, 4};
  pl::AccessHandle refused = nullptr;
  EXPECT_EQ(library.GetAccess(board, &no_such_core, &refused), VB_RESULT_FAILURE);
  EXPECT_EQ(library.GetAccess(board, &no_such_cluster, &refused), VB_RESULT_FAILURE);
  // Refused `GetAccess` calls leave no open access.
  EXPECT_EQ(OpenHandles(control), std::make_pair(1u, 3u));
  EXPECT_EQ(library.CloseAccess(accesses[0]), VB_RESULT_OK);
  // A handle that was already closed is refused.
  EXPECT_EQ(library.CloseAccess(accesses[0]), VB_RESULT_FAILURE);
  EXPECT_EQ(library.CloseBoardDesc(board), VB_RESULT_OK);
  // Closing the descriptor leaves its two remaining accesses counted.
  EXPECT_EQ(OpenHandles(control), std::make_pair(0u, 2u));
  std::uint32_t word = 0;
  // An access whose descriptor is closed answers nothing but failure.
  EXPECT_EQ(library.ReadMemBlock(accesses[1], &word, 0, 1), VB_RESULT_FAILURE);
  EXPECT_EQ(library.CloseBoardDesc(board), VB_RESULT_FAILURE);
  for (std::uint32_t core = 1; core < 3; ++core)
    EXPECT_EQ(library.CloseAccess(accesses[core]), VB_RESULT_OK);
  EXPECT_EQ(OpenHandles(control), std::make_pair(0u, 0u));
}

TEST(VirtualBoardControl, BoardsAreFoundByIndexAndBySerialNumber) {
  VirtualBoardLibraryHandle library;
  const VirtualBoardControl& control = *library.control;
  std::uint32_t count = 0;
  std::uint32_t serials[4] = {};
  EXPECT_EQ(library.GetStmCount(&count, serials, 4), VB_RESULT_OK);
  EXPECT_EQ(count, 2u);
  // The default serial numbers are 2001 and 2002.
  EXPECT_EQ(serials[0], 2001u) << "board type 2, board 0";
  EXPECT_EQ(serials[1], 2002u);

  const std::uint32_t chosen[3] = {70, 80, 90};
  ASSERT_EQ(control.SetBoards(3, chosen), VB_RESULT_OK);
  EXPECT_EQ(library.GetBoardCount(&count), VB_RESULT_OK);
  EXPECT_EQ(count, 3u);
  // With capacity 2 the count still reports all three boards.
  EXPECT_EQ(library.GetStmCount(&count, serials, 2), VB_RESULT_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(serials[1], 80u);

  // By serial number: the board of index 2, whose memory a poke marked.
  const std::uint32_t mark = 0x5E1A1;
  // Marks board index 2 (serial 90), cluster 0, control processor, at 0x1000.
  ASSERT_EQ(control.PokeMemory(2, 0, VB_CONTROL_PROCESSOR, 0x1000, &mark, 1), VB_RESULT_OK);
  pl::BoardSelector selector{pl::kSelectBySerialNumber, 0, 0, 90, 0};
  pl::BoardHandle board = nullptr;
  ASSERT_EQ(library.GetBoardDescEx(&selector, &board), VB_RESULT_OK);
  const pl::CoreSelector control_processor{VB_CONTROL_PROCESSOR, 0};
  pl::AccessHandle access = nullptr;
  ASSERT_EQ(library.GetAccess(board, &control_processor, &access), VB_RESULT_OK);
  std::uint32_t word = 0;
  EXPECT_EQ(library.ReadMemBlock(access, &word, 0x1000, 1), VB_RESULT_OK);
  EXPECT_EQ(word, mark);
  // 2001 stopped naming a board when `SetBoards` replaced the list.
  selector.serial_number = 2001;
  pl::BoardHandle other = nullptr;
  EXPECT_EQ(library.GetBoardDescEx(&selector, &other), VB_RESULT_FAILURE)
      << "no longer a board's number";

  // Refused because the board opened above is still open.
  EXPECT_EQ(control.SetBoards(1, nullptr), VB_RESULT_BUSY)
      << "boards change only while none is open";
  EXPECT_EQ(library.CloseAccess(access), VB_RESULT_OK);
  EXPECT_EQ(library.CloseBoardDesc(board), VB_RESULT_OK);
  ASSERT_EQ(control.SetBoards(0, nullptr), VB_RESULT_OK);
  // With zero boards, index 0 is past the end.
  EXPECT_EQ(library.GetBoardDesc(0, &board), VB_RESULT_FAILURE);
}

// What each processor reaches: the cluster's whole memory area for its
// control processor, the core's eight banks for a vector core. Transfers
// that leave it, or start unaligned, move nothing.
TEST(VirtualBoardControl, TransfersStayWithinWhatTheProcessorReaches) {
  VirtualBoardLibraryHandle library;
  const VirtualBoardControl& control = *library.control;
  BoardHost host(library);
  const struct {
    std::uint32_t core;
    std::uint32_t end;
  } reaches[] = {{VB_CONTROL_PROCESSOR, MEMORY_AREA_SIZE}, {2, VXU_BANKS * VXU_BANK_SIZE}};
  for (const auto& reach : reaches) {
    SCOPED_TRACE(reach.core);
    const pl::AccessHandle access = host.Access(3, reach.core);
    const std::uint32_t two[2] = {11, 12};
    // The last two words fit exactly; the next write overruns by 4 bytes, and the one after starts
    // unaligned.
    EXPECT_EQ(library.WriteMemBlock(access, two, reach.end - 8, 2), VB_RESULT_OK);
    EXPECT_EQ(library.WriteMemBlock(access, two, reach.end - 4, 2), VB_RESULT_FAILURE);
    EXPECT_EQ(library.WriteMemBlock(access, two, reach.end - 6, 1), VB_RESULT_FAILURE);
    std::uint32_t seen[2] = {};
    EXPECT_EQ(control.PeekMemory(0, 3, reach.core, reach.end - 8, seen, 2), VB_RESULT_OK);
    EXPECT_EQ(seen[0], 11u);
    // The refused write at `end` - 4 would have put 11 here.
    EXPECT_EQ(seen[1], 12u) << "the refused write moved something";
    // 0xFFFFFFFC plus 8 bytes passes 2^32, and the read is refused rather than wrapped.
    EXPECT_EQ(library.ReadMemBlock(access, seen, 0xFFFFFFFC, 2), VB_RESULT_FAILURE);
    EXPECT_EQ(control.PeekMemory(0, 3, reach.core, reach.end, seen, 1), VB_RESULT_FAILURE);
  }
  // Each vector core has banks of its own.
  std::uint32_t word = 0;
  // Core 1 of cluster 3 still reads 0 where core 2 wrote 11, because its banks are separate.
  EXPECT_EQ(control.PeekMemory(0, 3, 1, VXU_BANKS * VXU_BANK_SIZE - 8, &word, 1), VB_RESULT_OK);
  EXPECT_EQ(word, 0u);
}

// The QB3340 family's libraries find boards as the QB5590 family's do.
TEST(VirtualBoardControl, QB3340FamilyLibrariesFindTheirBoards) {
  for (const char* name : {"libqb3340load.so", "libqb3360load.so"}) {
    SCOPED_TRACE(name);
    VirtualBoardLibraryHandle library(name);
    std::uint32_t count = 99;
    EXPECT_EQ(library.GetBoardCount(&count), VB_RESULT_OK);
    EXPECT_EQ(count, 2u);
    // With one board, index 1 fails below; the count goes back to two at the end of the iteration.
    EXPECT_EQ(library.control->SetBoards(1, nullptr), VB_RESULT_OK);
    pl::BoardHandle board = nullptr;
    EXPECT_EQ(library.GetBoardDesc(1, &board), VB_RESULT_FAILURE);
    ASSERT_EQ(library.GetBoardDesc(0, &board), VB_RESULT_OK);
    EXPECT_EQ(library.CloseBoardDesc(board), VB_RESULT_OK);
    EXPECT_EQ(library.control->SetBoards(2, nullptr), VB_RESULT_OK);
  }
}

}  // namespace
}  // namespace kova::testing
