// Board over the fake QB3340-family libraries built beside this test.

#include "kova/boards/board.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_qb3340_control.h"

namespace {

using kova::Board;

// Two program bodies of different sizes (100 and 300 bytes), so the log lines "PL_LoadProgram 0
// 100" and "PL_LoadProgram 1 300" show which core received which program.
const std::vector<char> kProgram0(100, 'a');
const std::vector<char> kProgram1(300, 'b');

// One row per fake library variant: its name without "lib" and a suffix, the serial numbers Board
// must read back, a log substring Open(1) must produce, and what Open(1) returns.
struct OpenCase {
  const char* library;
  std::vector<std::uint32_t> serial_numbers;
  const char* opening_call;  // what the log shows for Open(1)
  KOVA_QB3340_RESULT opened;
};

// A library with PL_GetBoardDescEx opens boards by serial number; one with
// only PL_GetBoardDesc by index; one with neither a way to name the board
// nor serial numbers cannot open any.
TEST(Board, OpensByIndexOrBySerialNumber) {
  // Each fake is given three boards. Only the PL_GetBoardDescEx variant yields serial numbers, and
  // Open(1) names its board by the second of them, 7001. The unnamed variant expects an empty log
  // substring, which any log contains.
  const OpenCase cases[] = {
      {"fake_qb3340", {7000, 7001, 7002}, "PL_GetBoardDescEx kind 2 serial 7001\n", KOVA_QB3340_OK},
      {"fake_qb3340_by_index", {}, "PL_GetBoardDesc 1\n", KOVA_QB3340_OK},
      {"fake_qb3340_unnamed", {}, "", KOVA_QB3340_UNKNOWN_ERROR},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.library);
    // The control opens the shared-object name, while BindLibrary gets the ".dll" name; both must
    // reach the same loaded fake for the log and handle counts to agree.
    FakeQB3340Control fake("lib" + std::string(c.library) + ".so");
    fake.SetBoards(3);
    Board board;
    ASSERT_TRUE(board.BindLibrary((std::string(c.library) + ".dll").c_str()));
    std::uint32_t count = 0;
    EXPECT_EQ(board.GetBoardCount(&count), KOVA_QB3340_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(board.serial_numbers(), c.serial_numbers);
    EXPECT_EQ(board.Open(1), c.opened);
    EXPECT_NE(fake.Log().find(c.opening_call), std::string::npos) << fake.Log();
    // Index 3 equals the board count, so it is one past the last board.
    EXPECT_EQ(board.Open(3), KOVA_QB3340_NO_BOARD);
    // This is checked after the failed Open(3), so the handle from Open(1) was released even
    // though the later Open did not succeed.
    EXPECT_EQ(fake.OpenHandles(), 0) << "Open closes the board it had open";
  }
}

TEST(Board, LoadsEachCoresProgramAndClosesEverything) {
  FakeQB3340Control fake("libfake_qb3340.so");
  fake.SetBoards(1);
  {
    Board board;
    ASSERT_TRUE(board.BindLibrary("fake_qb3340.dll"));
    ASSERT_EQ(board.Open(0), KOVA_QB3340_OK);
    // The expected log: core 0 gets an access, a 20-word block at 688128 and its 100-byte program,
    // then core 1 gets an access and its 300-byte program.
    ASSERT_EQ(board.LoadPrograms(0, 1000000, kProgram0.data(), kProgram0.size(), kProgram1.data(),
                                 kProgram1.size(), false),
              KOVA_QB3340_OK);
    const std::string log = fake.Log();
    EXPECT_NE(log.find("PL_GetAccess 0\nPL_WriteMemBlock 0 688128 20\nPL_LoadProgram 0 100\n"
                       "PL_GetAccess 1\nPL_LoadProgram 1 300\n"),
              std::string::npos)
        << log;
    // Loading leaves three handles open: the opened board and one access per core, as the log
    // shows.
    EXPECT_EQ(fake.OpenHandles(), 3);
    // Memory and sync calls go to core 0 for core 0 and to core 1 otherwise.
    std::uint32_t word = 5;
    EXPECT_EQ(board.WriteMemBlock(0, &word, 64, 1), KOVA_QB3340_OK);
    // Core 7 is not 0, so the read goes to core 1, which the log records as "PL_ReadMemBlock 1 64
    // 1".
    EXPECT_EQ(board.ReadMemBlock(7, &word, 64, 1), KOVA_QB3340_OK);
    EXPECT_NE(fake.Log().find("PL_WriteMemBlock 0 64 1\nPL_ReadMemBlock 1 64 1\n"),
              std::string::npos);
    // Loading again gives the old accesses back first.
    ASSERT_EQ(board.LoadPrograms(0, 1000000, nullptr, 0, kProgram1.data(), kProgram1.size(), false),
              KOVA_QB3340_OK);
    // The handle count does not grow on a second load, even with no program for core 0.
    EXPECT_EQ(fake.OpenHandles(), 3);
    board.Close();
    // Close drops every handle, and the board can be opened again afterwards.
    EXPECT_EQ(fake.OpenHandles(), 0);
    ASSERT_EQ(board.Open(0), KOVA_QB3340_OK);
  }
  EXPECT_EQ(fake.OpenHandles(), 0) << "the destructor closes the board";
}

// A library's own results reach the caller through the family's table.
TEST(Board, LibraryFailuresAreTranslated) {
  // A row gives the call to fail, the argument to match (-1 matches every call), the fake's raw
  // return value and the result Board must report.
  const struct {
    const char* function;
    std::int64_t argument;
    std::int32_t result;
    KOVA_QB3340_RESULT expected;
  } cases[] = {
      {"PL_GetAccess", 1, 1, KOVA_QB3340_UNKNOWN_ERROR},
      {"PL_LoadProgram", 0, 3, KOVA_QB3340_FILE_LOADING_ERROR},
      {"PL_LoadProgram", 1, 2, KOVA_QB3340_BOARD_SYNC_ERROR},
      {"PL_LoadProgram", 1, -1, KOVA_QB3340_UNKNOWN_ERROR},
      {"PL_GetStatus", -1, 2, KOVA_QB3340_BOARD_SYNC_ERROR},
  };
  FakeQB3340Control fake("libfake_qb3340.so");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.argument));
    // SetBoards also clears the previous row's failure and log, so each row sees only its own
    // failure.
    fake.SetBoards(1);
    // The translation depends on the call, not only the raw value: PL_LoadProgram on core 1
    // returning 2 gives BOARD_SYNC_ERROR, while the same call returning -1 gives UNKNOWN_ERROR.
    fake.Fail(c.function, c.argument, c.result);
    Board board;
    ASSERT_TRUE(board.BindLibrary("fake_qb3340.dll"));
    ASSERT_EQ(board.Open(0), KOVA_QB3340_OK);
    EXPECT_EQ(board.LoadPrograms(0, 1000000, kProgram0.data(), kProgram0.size(), kProgram1.data(),
                                 kProgram1.size(), true),
              c.expected);
    board.Close();
    EXPECT_EQ(fake.OpenHandles(), 0);
  }
  fake.SetBoards(1);
  // When PL_GetStmCount fails on every call, GetBoardCount and also Open return UNKNOWN_ERROR, so
  // Open depends on the same count.
  fake.Fail("PL_GetStmCount", -1, 4);
  Board board;
  ASSERT_TRUE(board.BindLibrary("fake_qb3340.dll"));
  std::uint32_t count = 0;
  EXPECT_EQ(board.GetBoardCount(&count), KOVA_QB3340_UNKNOWN_ERROR);
  EXPECT_EQ(board.Open(0), KOVA_QB3340_UNKNOWN_ERROR);
}

// The blink waits for core 1 to report status 2, yielding, and gives up.
TEST(Board, BlinkWaitsForTheBoardAndGivesUp) {
  FakeQB3340Control fake("libfake_qb3340.so");
  fake.SetBoards(1);
  Board board;
  ASSERT_TRUE(board.BindLibrary("fake_qb3340.dll"));
  ASSERT_EQ(board.Open(0), KOVA_QB3340_OK);
  // With status already kBlinkRunning, the first LoadPrograms succeeds without waiting.
  fake.SetStatus(Board::kBlinkRunning);
  EXPECT_EQ(board.LoadPrograms(0, 1000000, nullptr, 0, kProgram1.data(), kProgram1.size(), true),
            KOVA_QB3340_OK);

  // The default wait is at least 30 s. The public blink_wait is shortened below, so the timeout
  // case ends in about 200 ms.
  EXPECT_GE(Board::kBlinkWait, std::chrono::seconds(30));
  fake.SetStatus(1);
  board.blink_wait = std::chrono::milliseconds(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(board.LoadPrograms(0, 1000000, nullptr, 0, kProgram1.data(), kProgram1.size(), true),
            KOVA_QB3340_BOARD_SYNC_ERROR);
  // The elapsed time is at least the wait, so Board gives up only after the whole wait has passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(Board, WithoutLibraryEveryOperationAnswersNoLibrary) {
  Board board;
  // Binding fails for an absent library. Every call after that returns NO_LOAD_LIBRARY, and Close
  // on the unbound board must not fail.
  EXPECT_FALSE(board.BindLibrary("no_such_board_library.dll"));
  std::uint32_t count = 0;
  std::uint32_t word = 0;
  EXPECT_EQ(board.GetBoardCount(&count), KOVA_QB3340_NO_LOAD_LIBRARY);
  EXPECT_EQ(board.Open(0), KOVA_QB3340_NO_LOAD_LIBRARY);
  EXPECT_EQ(board.LoadPrograms(0, 0, kProgram0.data(), kProgram0.size(), nullptr, 0, false),
            KOVA_QB3340_NO_LOAD_LIBRARY);
  EXPECT_EQ(board.ReadMemBlock(0, &word, 0, 1), KOVA_QB3340_NO_LOAD_LIBRARY);
  EXPECT_EQ(board.WriteMemBlock(1, &word, 0, 1), KOVA_QB3340_NO_LOAD_LIBRARY);
  EXPECT_EQ(board.Sync(1, 0, &word), KOVA_QB3340_NO_LOAD_LIBRARY);
  EXPECT_EQ(board.SyncArray(1, 0, 0, 0, &word, &word, &word), KOVA_QB3340_NO_LOAD_LIBRARY);
  board.Close();
}

// A core that got no program has no access to call the library with.
TEST(Board, CallsOnACoreWithoutProgramAreRefused) {
  FakeQB3340Control fake("libfake_qb3340.so");
  fake.SetBoards(1);
  Board board;
  ASSERT_TRUE(board.BindLibrary("fake_qb3340.dll"));
  ASSERT_EQ(board.Open(0), KOVA_QB3340_OK);
  std::uint32_t word = 0;
  // Core 1 has no access until LoadPrograms gives it one. The call is refused with UNKNOWN_ERROR,
  // and the log shows no PL_Sync ever reached the library.
  EXPECT_EQ(board.Sync(1, 0, &word), KOVA_QB3340_UNKNOWN_ERROR);
  EXPECT_EQ(fake.Log().find("PL_Sync"), std::string::npos);
}

}  // namespace
