#pragma once

// The programs the runtime uploads to a board's processors. No toolchain of
// this kit builds code for those processors, so each program is an image of
// our own: a header that says which program it is, then a payload that fills
// it to the program's size. A board (the virtual boards in particular) checks
// every uploaded image and refuses anything that is not one of these.
//
// Needs kova::Crc32 (target kova_board_program_images).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "kova/crc32.h"

namespace kova::board_programs {

enum class BoardFamily : std::uint32_t { kQB3340 = 1, kQB5590 = 2 };

enum class ProgramKind : std::uint32_t {
  kBlink = 1,
  // A QB3340-family core's program (one per core).
  kEngineProgram = 2,
  // The control processor of a QB5590-family cluster.
  kClusterProgram = 3,
  // Any vector core of a QB5590-family cluster.
  kVectorCoreServer = 4,
};

// Target cores besides a core number.
inline constexpr std::uint32_t kControlProcessor = 0xFFFFFFFF;
inline constexpr std::uint32_t kAnyVectorCore = 0xFFFFFFFE;

inline constexpr std::uint32_t kImageMagic = 0x4950424B;  // "KBPI" in memory order

// The first bytes of every image, words in host order.
struct BoardProgramHeader {
  std::uint32_t magic;
  std::uint32_t family;       // BoardFamily
  std::uint32_t kind;         // ProgramKind
  std::uint32_t target_core;  // a core number, kControlProcessor or kAnyVectorCore
  std::uint32_t image_bytes;  // the whole image, this header included
  std::uint32_t payload_crc;  // kova::Crc32 of the bytes after this header
};
static_assert(sizeof(BoardProgramHeader) == 24);
static_assert(offsetof(BoardProgramHeader, image_bytes) == 16);
static_assert(offsetof(BoardProgramHeader, payload_crc) == 20);

struct BoardProgram {
  std::string_view file_name;
  BoardFamily family;
  ProgramKind kind;
  std::uint32_t target_core;
  std::uint32_t image_bytes;
};

// The runtime's program table: file names and sizes are what it embeds and
// looks up.
inline constexpr std::array<BoardProgram, 6> kBoardPrograms = {{
    {"blink_tza.abs", BoardFamily::kQB3340, ProgramKind::kBlink, 1, 8372},
    {"VXU_0.binary", BoardFamily::kQB3340, ProgramKind::kEngineProgram, 0, 45125},
    {"VXU_1.binary", BoardFamily::kQB3340, ProgramKind::kEngineProgram, 1, 213945},
    {"blink_tzb.abs", BoardFamily::kQB5590, ProgramKind::kBlink, 0, 3757},
    {"kova_cluster_arm.axf", BoardFamily::kQB5590, ProgramKind::kClusterProgram, kControlProcessor,
     311856},
    {"kova_cluster_tz.abs", BoardFamily::kQB5590, ProgramKind::kVectorCoreServer, kAnyVectorCore,
     158658},
}};

// Null for a name that is not in the table (names are case-sensitive).
inline const BoardProgram* FindBoardProgram(std::string_view file_name) {
  for (const BoardProgram& program : kBoardPrograms) {
    if (program.file_name == file_name) return &program;
  }
  return nullptr;
}

// The image of `program`: its header, then the file name repeated to the
// program's size (readable in a dump, and different for every program).
inline std::vector<std::uint8_t> MakeBoardProgramImage(const BoardProgram& program) {
  std::vector<std::uint8_t> image(program.image_bytes);
  for (std::size_t i = sizeof(BoardProgramHeader); i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(program.file_name[i % program.file_name.size()]);
  }
  const BoardProgramHeader header{
      kImageMagic,
      static_cast<std::uint32_t>(program.family),
      static_cast<std::uint32_t>(program.kind),
      program.target_core,
      program.image_bytes,
      Crc32(image.data() + sizeof(BoardProgramHeader), image.size() - sizeof(BoardProgramHeader))};
  std::memcpy(image.data(), &header, sizeof header);
  return image;
}

enum class ImageRefusal : std::uint32_t {
  kNone = 0,
  kTooShort,        // fewer bytes than a header
  kBadMagic,        // not one of our images at all
  kSizeMismatch,    // the header's length is not the number of bytes given
  kCrcMismatch,     // the payload was changed
  kUnknownProgram,  // a well-formed image of no program in the table
};

struct ImageCheck {
  const BoardProgram* program = nullptr;  // set exactly when refusal is kNone
  ImageRefusal refusal = ImageRefusal::kNone;
};

// Which program `bytes` bytes at `image` are, or why they are none.
inline ImageCheck CheckBoardProgramImage(const void* image, std::size_t bytes) {
  if (image == nullptr || bytes < sizeof(BoardProgramHeader))
    return {nullptr, ImageRefusal::kTooShort};
  BoardProgramHeader header;
  std::memcpy(&header, image, sizeof header);
  if (header.magic != kImageMagic) return {nullptr, ImageRefusal::kBadMagic};
  if (header.image_bytes != bytes) return {nullptr, ImageRefusal::kSizeMismatch};
  const auto* payload = static_cast<const std::uint8_t*>(image) + sizeof header;
  if (Crc32(payload, bytes - sizeof header) != header.payload_crc)
    return {nullptr, ImageRefusal::kCrcMismatch};
  for (const BoardProgram& program : kBoardPrograms) {
    if (static_cast<std::uint32_t>(program.family) == header.family &&
        static_cast<std::uint32_t>(program.kind) == header.kind &&
        program.target_core == header.target_core && program.image_bytes == header.image_bytes) {
      return {&program, ImageRefusal::kNone};
    }
  }
  return {nullptr, ImageRefusal::kUnknownProgram};
}

}  // namespace kova::board_programs
