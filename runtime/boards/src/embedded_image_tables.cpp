// The board programs, carried in this library's read-only data exactly as
// the build wrote them into KOVA_BOARD_PROGRAMS_DIR.

#include <cstdint>

#include "kova/boards/embedded_images.h"

// Places the file's bytes between the symbols <symbol>_begin and
// <symbol>_end, kept inside the library.
// clang-format off
#define KOVA_EMBED_PROGRAM(symbol, file_name)                                             \
  asm(".pushsection .rodata.kova_board_programs, \"a\"\n"                                 \
      ".balign 16\n"                                                                      \
      ".globl " #symbol "_begin\n"                                                        \
      ".hidden " #symbol "_begin\n" #symbol "_begin:\n"                                   \
      ".incbin \"" KOVA_BOARD_PROGRAMS_DIR "/" file_name "\"\n"                           \
      ".globl " #symbol "_end\n"                                                          \
      ".hidden " #symbol "_end\n" #symbol "_end:\n"                                       \
      ".popsection\n");                                                                   \
  extern "C" __attribute__((visibility("hidden"))) const unsigned char symbol##_begin[]; \
  extern "C" __attribute__((visibility("hidden"))) const unsigned char symbol##_end[]
// clang-format on

KOVA_EMBED_PROGRAM(kova_program_blink_tza, "blink_tza.abs");
KOVA_EMBED_PROGRAM(kova_program_vxu_0, "VXU_0.binary");
KOVA_EMBED_PROGRAM(kova_program_vxu_1, "VXU_1.binary");
KOVA_EMBED_PROGRAM(kova_program_blink_tzb, "blink_tzb.abs");
KOVA_EMBED_PROGRAM(kova_program_cluster_arm, "kova_cluster_arm.axf");
KOVA_EMBED_PROGRAM(kova_program_cluster_tz, "kova_cluster_tz.abs");

namespace kova {
namespace {

// The record of an embedded program; its build path is where the build
// wrote it, relative to the build tree.
#define KOVA_EMBEDDED_IMAGE(symbol, file_name)                \
  EmbeddedImage {                                             \
    symbol##_begin,                                           \
        reinterpret_cast<std::uintptr_t>(symbol##_end) -      \
            reinterpret_cast<std::uintptr_t>(symbol##_begin), \
        "board_programs/" file_name                           \
  }

const EmbeddedImage kQB3340Images[] = {
    KOVA_EMBEDDED_IMAGE(kova_program_blink_tza, "blink_tza.abs"),
    KOVA_EMBEDDED_IMAGE(kova_program_vxu_0, "VXU_0.binary"),
    KOVA_EMBEDDED_IMAGE(kova_program_vxu_1, "VXU_1.binary"),
};

const EmbeddedImage kQB5590Images[] = {
    KOVA_EMBEDDED_IMAGE(kova_program_blink_tzb, "blink_tzb.abs"),
    KOVA_EMBEDDED_IMAGE(kova_program_cluster_arm, "kova_cluster_arm.axf"),
    KOVA_EMBEDDED_IMAGE(kova_program_cluster_tz, "kova_cluster_tz.abs"),
};

}  // namespace

EmbeddedImageTable QB3340EmbeddedImages() { return kQB3340Images; }
EmbeddedImageTable QB5590EmbeddedImages() { return kQB5590Images; }

}  // namespace kova
