// What a virtual board accepts as a program, on which processor, and what
// the processor's status says afterwards.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board_host.h"
#include "kova/board_program_image.h"
#include "process_threads.h"

namespace kova::testing {
namespace {

using board_programs::FindBoardProgram;
using board_programs::kControlProcessor;
using board_programs::MakeBoardProgramImage;

std::vector<std::uint8_t> ImageOf(const char* name) {
  return MakeBoardProgramImage(*FindBoardProgram(name));
}

std::uint32_t StatusOf(BoardHost& host, std::uint32_t cluster, std::uint32_t core) {
  std::uint32_t status = 99;
  EXPECT_EQ(host.library.GetStatus(host.Access(cluster, core), &status), VB_RESULT_OK);
  return status;
}

TEST(VirtualBoardPrograms, RefusedImagesFailTheLoadAndStartNothing) {
  std::vector<std::uint8_t> flipped = ImageOf("kova_cluster_arm.axf");
  flipped[1000] ^= 0x40;
  std::vector<std::uint8_t> elf(311856);
  std::memcpy(elf.data(),
              "\x7f"
              "ELF",
              4);
  const struct {
    const char* name;
    std::vector<std::uint8_t> image;
    std::size_t bytes;
    std::uint32_t core;
  } cases[] = {
      {"one byte short", ImageOf("kova_cluster_arm.axf"), 311855, kControlProcessor},
      {"payload changed", flipped, flipped.size(), kControlProcessor},
      {"not one of our images", elf, elf.size(), kControlProcessor},
      {"other family's program", ImageOf("VXU_1.binary"), 213945, kControlProcessor},
      {"other family's blink", ImageOf("blink_tza.abs"), 8372, 0},
      {"vector-core server on the control processor", ImageOf("kova_cluster_tz.abs"), 158658,
       kControlProcessor},
      {"cluster program on a vector core", ImageOf("kova_cluster_arm.axf"), 311856, 2},
      {"blink on a core other than 0", ImageOf("blink_tzb.abs"), 3757, 1},
  };
  const int baseline = BaselineThreadCount();
  VirtualBoardLibraryHandle library;
  BoardHost host(library);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(library.LoadProgram(host.Access(0, c.core), c.image.data(),
                                  static_cast<std::uint32_t>(c.bytes)),
              VB_RESULT_PROGRAM_REFUSED);
    EXPECT_EQ(StatusOf(host, 0, c.core), 0u);
  }
  EXPECT_EQ(library.LoadProgram(host.Access(0, 0), nullptr, 3757), VB_RESULT_PROGRAM_REFUSED);
  EXPECT_EQ(ThreadCount(), baseline);
}

// Status: 0 no program, 1 running, 2 ended (the blink program ends at once).
// A running program is not replaced: the host resets the board first.
TEST(VirtualBoardPrograms, StatusFollowsTheProgramsAndARunningOneIsKept) {
  VirtualBoardLibraryHandle library;
  BoardHost host(library);
  ASSERT_EQ(host.Load(3, 0, "blink_tzb.abs"), VB_RESULT_OK);
  EXPECT_EQ(StatusOf(host, 3, 0), 2u);
  ASSERT_EQ(host.Load(3, 1, "kova_cluster_tz.abs"), VB_RESULT_OK);
  EXPECT_EQ(StatusOf(host, 3, 1), 1u);
  EXPECT_EQ(host.Load(3, 1, "kova_cluster_tz.abs"), VB_RESULT_BUSY);
  EXPECT_EQ(host.Load(3, 0, "kova_cluster_tz.abs"), VB_RESULT_OK) << "an ended program makes room";
  ASSERT_EQ(library.ResetBoard(host.board), VB_RESULT_OK);
  EXPECT_EQ(StatusOf(host, 3, 0), 0u);
  EXPECT_EQ(StatusOf(host, 3, 1), 0u);
  EXPECT_EQ(host.Load(3, 1, "kova_cluster_tz.abs"), VB_RESULT_OK);
}

// A loaded vector-core server starts from a zeroed record, whatever the
// host or an earlier program left there.
TEST(VirtualBoardPrograms, VectorCoreServerStartsFromAZeroedRecord) {
  VirtualBoardLibraryHandle library;
  BoardHost host(library);
  const std::vector<std::uint32_t> junk(sizeof(ddr::VXUInterproc) / 4, 0xCCCCCCCC);
  ASSERT_EQ(library.WriteMemBlock(host.Access(1, 2), junk.data(), 0,
                                  static_cast<std::uint32_t>(junk.size())),
            VB_RESULT_OK);
  ASSERT_EQ(host.Load(1, 2, "kova_cluster_tz.abs"), VB_RESULT_OK);
  std::vector<std::uint32_t> record(junk.size(), 1);
  ASSERT_EQ(library.ReadMemBlock(host.Access(1, 2), record.data(), 0,
                                 static_cast<std::uint32_t>(record.size())),
            VB_RESULT_OK);
  // The server has counted itself in for its first request since, and may
  // have published its side of a convolution step (a code pointer and its
  // own object, so two words each).
  record[offsetof(ddr::VXUInterproc, cpu_vxu_sync) / 4 + VXU_SYNC_NUM] = 0;
  for (const std::size_t published :
       {offsetof(ddr::VXUInterproc, convolution_part), offsetof(ddr::VXUInterproc, core_object)}) {
    record[published / 4] = record[published / 4 + 1] = 0;
  }
  EXPECT_EQ(record, std::vector<std::uint32_t>(junk.size(), 0));
}

}  // namespace
}  // namespace kova::testing
