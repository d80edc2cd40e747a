/*
 * Opens a back end by looking up the board type, creating an instance in its family and checking
 * the board number against the boards that instance found, and closes it by destroying the
 * instance. ScopedBackEnd pairs the two for exports that need a back end only during one call.
 */
#include "back_end_lifetime.h"

#include "exception_result.h"

namespace kova {
namespace {

// A back end opened for one call and closed when the call ends, however it
// ends.
class ScopedBackEnd {
 public:
  ScopedBackEnd(std::uint32_t board_type, std::uint32_t* count, std::uint32_t board_number)
      : back_end_(OpenBackEnd(board_type, count, board_number)) {}
  ~ScopedBackEnd() { CloseBackEnd(back_end_); }
  ScopedBackEnd(const ScopedBackEnd&) = delete;
  ScopedBackEnd& operator=(const ScopedBackEnd&) = delete;

  const BackEnd& back_end() const { return back_end_; }

 private:
  BackEnd back_end_;
};

}  // namespace

BackEnd OpenBackEnd(std::uint32_t board_type, std::uint32_t* count, std::uint32_t board_number) {
  const BoardType* type = FindBoardType(board_type);
  if (type == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
  BackEnd opened{&OperationsOf(type->family), 0};
  try {
    // create writes opened.id as soon as there is one, so the handler below can destroy it
    // whatever throws after that.
    const std::uint32_t found = opened.family->create(*type, opened.id);
    // Example: with 2 boards found, numbers 0 and 1 pass and 2 throws KOVA_RESULT_NO_BOARD.
    if (board_number >= found) throw KOVA_RESULT_NO_BOARD;
    if (count != nullptr) *count = found;
    return opened;
  } catch (...) {
    CloseBackEnd(opened);
    throw;
  }
}

void CloseBackEnd(const BackEnd& back_end) noexcept {
  if (back_end.family != nullptr) back_end.family->destroy(back_end.id);
}

KOVA_RESULT CountBoards(std::uint32_t board_type, std::uint32_t* count) noexcept {
  const KOVA_RESULT result = ResultOf([&] { ScopedBackEnd counted(board_type, count, 0); });
  // Board 0 fails the check only when no board exists, and by then the instance is already closed.
  return result == KOVA_RESULT_NO_BOARD ? KOVA_RESULT_OK : result;
}

KOVA_RESULT BlinkBoard(std::uint32_t board_type, std::uint32_t board_number) noexcept {
  return ResultOf([&] {
    ScopedBackEnd board(board_type, nullptr, board_number);
    board.back_end().family->blink(board.back_end().id, board_number);
  });
}

}  // namespace kova
