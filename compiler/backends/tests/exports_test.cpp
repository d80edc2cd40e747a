// Runs against the shared library. Each case is a process of its own, so
// every case starts with a freshly loaded library.

#include "kova_compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Four bytes that neither family can parse: with every argument check passed, board types 0 and 1
// both fail at model loading with kParseFailed.
const unsigned char kGarbage[] = {0xff, 0xff, 0xff, 0xff};
// Both families publish this same text when a model fails to load.
constexpr char kParseFailed[] = "ERROR: Failed to read the onnx model file.";

// A pointer the library must neither write over nor free.
std::uint32_t kCallersWord = 0;
// Tests compare the caller's dst against this afterwards, so they can tell whether a failed call
// wrote to the destination.
std::uint32_t* const kCallersPointer = &kCallersWord;

// This is a single-unit call whose source, size and destination all pass the argument checks. Any
// failure therefore comes from the board type or from parsing.
int CompileGarbage(int board_type, std::uint32_t** dst, std::uint32_t* size) {
  return KOVA_COMPILER_CompileONNX(0, board_type, kGarbage, sizeof kGarbage, dst, size);
}

// Each case runs in its own process, so no earlier call has published any text; the library still
// returns a non-null, empty string.
TEST(CompilerExports, FreshLibraryHasAnEmptyLastError) {
  const char* text = KOVA_COMPILER_GetLastError();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
}

// Board type 1 first publishes the parse-failure text. Board types 2 and -1 are then refused by
// both compile calls without replacing that text and without writing dst or size.
TEST(CompilerExports, UnknownBoardTypeLeavesTextAndDestinationAlone) {
  std::uint32_t* dst = kCallersPointer;
  std::uint32_t size = 77;
  ASSERT_EQ(CompileGarbage(1, &dst, &size), KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR);
  for (int board_type : {2, -1}) {
    EXPECT_EQ(CompileGarbage(board_type, &dst, &size), KOVA_COMPILER_RESULT_INVALID_PARAMETER);
    EXPECT_EQ(KOVA_COMPILER_CompileDarkNet(0, board_type, "x", 1, "w", 1, &dst, &size),
              KOVA_COMPILER_RESULT_INVALID_PARAMETER);
  }
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), kParseFailed);
  EXPECT_EQ(dst, kCallersPointer);
  EXPECT_EQ(size, 77u);
}

// For each known family, a load failure leaves dst at the caller's pointer and size at 77. The
// image is written out only on success.
TEST(CompilerExports, FailuresNeverTouchTheCallersDestination) {
  for (int board_type : {0, 1}) {
    std::uint32_t* dst = kCallersPointer;
    std::uint32_t size = 77;
    EXPECT_EQ(CompileGarbage(board_type, &dst, &size), KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR);
    EXPECT_STREQ(KOVA_COMPILER_GetLastError(), kParseFailed);
    EXPECT_EQ(dst, kCallersPointer);
    EXPECT_EQ(size, 77u);
  }
}

// A null model is accepted and returns 0, even for board type 3, which no compile call here uses.
TEST(CompilerExports, FreeModelAcceptsNullForEveryBoardType) {
  EXPECT_EQ(KOVA_COMPILER_FreeModel(0, nullptr), 0);
  EXPECT_EQ(KOVA_COMPILER_FreeModel(3, nullptr), 0);
}

// Freeing with board type 1 empties the QB5590 text even though the pointer is null and nothing
// was allocated.
TEST(CompilerExports, PublishedQB5590TextFollowsFreeModel) {
  std::uint32_t* dst = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(CompileGarbage(1, &dst, &size), KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), kParseFailed);
  EXPECT_EQ(KOVA_COMPILER_FreeModel(1, nullptr), 0);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), "");
}

// Freeing with board type 0 leaves the QB3340 text in place, unlike the QB5590 case above.
TEST(CompilerExports, QB3340FailureStaysPublishedAfterASuccess) {
  std::uint32_t* dst = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(KOVA_COMPILER_CompileONNX(0, 0, nullptr, 4, &dst, &size),
            KOVA_COMPILER_RESULT_INVALID_PARAMETER);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), "Invalid source model pointer");
  EXPECT_EQ(KOVA_COMPILER_FreeModel(0, nullptr), 0);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), "Invalid source model pointer");
}

// Each failure moves publication to its own family. The published text therefore follows the
// family that failed most recently, not the most recent non-empty text.
TEST(CompilerExports, PublicationMovesToTheFamilyThatFailedLast) {
  std::uint32_t* dst = nullptr;
  std::uint32_t size = 0;
  // A size of 0 fails the QB3340 size check before kGarbage is read.
  ASSERT_NE(KOVA_COMPILER_CompileONNX(0, 0, kGarbage, 0, &dst, &size), 0);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), "Invalid source model size");
  // A null destination fails the QB5590 check, and GetLastError switches to that family's text.
  ASSERT_NE(KOVA_COMPILER_CompileONNX(0, 1, kGarbage, sizeof kGarbage, nullptr, &size), 0);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), "Invalid destination model pointer");
  // The QB3340 text is untouched; freeing empties only the QB5590 one.
  EXPECT_EQ(KOVA_COMPILER_FreeModel(1, nullptr), 0);
  // The result is empty rather than the QB3340 text that is still held: GetLastError shows the
  // QB5590 family because it failed last.
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), "");
}

// One argument check as a table row. `result` is the raw code the call must return. `null_dst` and
// `null_dst_size` pass nullptr instead of a variable's address.
struct ArgumentCase {
  const char* name;
  int board_type;
  bool darknet;
  const void* source;
  std::uint32_t source_size;
  const void* weights;
  std::uint32_t weights_size;
  bool null_dst;
  bool null_dst_size;
  int result;
  const char* text;
};

// Within each family and call, each row fixes one more argument than the row before, so the
// expected text belongs to the first check that fails. DarkNet on QB5590 rejects the weights
// before a null destination.
TEST(CompilerExports, ArgumentChecksInTheirOrder) {
  const char* src = "source";
  const char* w = "weights";
  const ArgumentCase cases[] = {
      {"onnx 5590 null model", 1, false, nullptr, 0, nullptr, 0, true, true, 3,
       "Invalid source model pointer"},
      {"onnx 5590 zero size", 1, false, src, 0, nullptr, 0, true, true, 3,
       "Invalid source model size"},
      {"onnx 5590 null dst", 1, false, src, 6, nullptr, 0, true, true, 3,
       "Invalid destination model pointer"},
      {"onnx 5590 null size", 1, false, src, 6, nullptr, 0, false, true, 3,
       "Invalid destination model size"},
      {"darknet 5590 null weights", 1, true, src, 6, nullptr, 0, true, true, 3,
       "Invalid source weights pointer"},
      {"darknet 5590 zero weights", 1, true, src, 6, w, 0, true, true, 3,
       "Invalid source weights size"},
      {"darknet 5590 null dst", 1, true, src, 6, w, 7, true, true, 3,
       "Invalid destination model pointer"},
      {"darknet 5590 not loadable", 1, true, src, 6, w, 7, false, false, 2,
       "Fail to load source model (line 1 'source' belongs to no section the reader takes)"},
      {"onnx 3340 null model", 0, false, nullptr, 0, nullptr, 0, true, true, 3,
       "Invalid source model pointer"},
      {"onnx 3340 zero size", 0, false, src, 0, nullptr, 0, true, true, 3,
       "Invalid source model size"},
      {"onnx 3340 null dst", 0, false, src, 6, nullptr, 0, true, true, 3,
       "Invalid destination model pointer"},
      {"onnx 3340 null size", 0, false, src, 6, nullptr, 0, false, true, 3,
       "Invalid destination model size"},
      {"darknet 3340 zero weights", 0, true, src, 6, w, 0, false, false, 3,
       "Invalid source weights"},
      {"darknet 3340 reader text", 0, true, src, 6, w, 7, false, false, 2,
       "Unsupported Layer Found In DarkNet. (line 1 'source' belongs to no section the reader "
       "takes)"},
  };
  for (const ArgumentCase& c : cases) {
    std::uint32_t* dst = nullptr;
    std::uint32_t size = 0;
    // Passing nullptr here tests the library's own pointer checks, rather than handing it an
    // address whose value is null.
    std::uint32_t** dst_arg = c.null_dst ? nullptr : &dst;
    std::uint32_t* size_arg = c.null_dst_size ? nullptr : &size;
    const int result =
        c.darknet ? KOVA_COMPILER_CompileDarkNet(0, c.board_type, c.source, c.source_size,
                                                 c.weights, c.weights_size, dst_arg, size_arg)
                  : KOVA_COMPILER_CompileONNX(0, c.board_type, c.source, c.source_size, dst_arg,
                                              size_arg);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_STREQ(KOVA_COMPILER_GetLastError(), c.text) << c.name;
    // dst starts null in every row, so this checks that no failing row wrote an image pointer.
    EXPECT_EQ(dst, nullptr) << c.name;
  }
}

// With a null weights pointer and size 0, QB3340 reads the source as ONNX and reports the ONNX
// parse text. By contrast, non-null weights of size 0 get "Invalid source weights" in the table
// above.
TEST(CompilerExports, QB3340DarkNetWithoutWeightsReadsTheSourceAsOnnx) {
  std::uint32_t* dst = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(KOVA_COMPILER_CompileDarkNet(0, 0, kGarbage, sizeof kGarbage, nullptr, 0, &dst, &size),
            KOVA_COMPILER_RESULT_MODEL_LOADING_ERROR);
  EXPECT_STREQ(KOVA_COMPILER_GetLastError(), kParseFailed);
}

}  // namespace
