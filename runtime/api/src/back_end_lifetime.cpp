#include "back_end_lifetime.h"

#include "exception_result.h"
#include "kova/runtime/board_types.h"
#include "kova/runtime/qb3340_functions.h"
#include "kova/runtime/qb5590_functions.h"
#include "kova/runtime/result_codes.h"
#include "kova/runtime/simulator_functions.h"

namespace kova {
namespace {

// A back end opened for one call and closed when the call ends, however it
// ends.
class ScopedBackEnd {
 public:
  ScopedBackEnd(std::uint32_t board_type, std::uint32_t* count, std::uint32_t board_number)
      : board_type_(board_type), id_(OpenBackEnd(board_type, count, board_number)) {}
  ~ScopedBackEnd() { CloseBackEnd(board_type_, id_); }
  ScopedBackEnd(const ScopedBackEnd&) = delete;
  ScopedBackEnd& operator=(const ScopedBackEnd&) = delete;

  std::uint32_t id() const { return id_; }

 private:
  std::uint32_t board_type_;
  std::uint32_t id_;
};

// Creates the family's instance, storing its id as soon as there is one so
// that a failure after that still finds it to destroy. Returns the count of
// boards.
std::uint32_t CreateAndCount(const BoardType& type, std::uint32_t& id) {
  std::uint32_t count = 0;
  switch (type.family) {
    case BoardFamily::kQB3340:
      CheckQB3340Result(KOVA_QB3340_Create(type.library, &id));
      CheckQB3340Result(KOVA_QB3340_GetBoardCount(id, &count));
      return count;
    case BoardFamily::kQB5590:
      CheckQB5590Result(KOVA_QB5590_Create(type.library, &id));
      CheckQB5590Result(KOVA_QB5590_GetBoardCount(id, &count));
      return count;
    case BoardFamily::kSimulator:
      CheckSimulatorResult(KOVA_SIMULATOR_Create(&id));
      return 1;
  }
  throw KOVA_RESULT_UNKNOWN_ERROR;
}

}  // namespace

std::uint32_t OpenBackEnd(std::uint32_t board_type, std::uint32_t* count,
                          std::uint32_t board_number) {
  const BoardType* type = FindBoardType(board_type);
  if (type == nullptr) throw KOVA_RESULT_INVALID_FUNC_PARAMETER;
  std::uint32_t id = 0;
  try {
    const std::uint32_t found = CreateAndCount(*type, id);
    if (board_number >= found) throw KOVA_RESULT_NO_BOARD;
    if (count != nullptr) *count = found;
    return id;
  } catch (...) {
    CloseBackEnd(board_type, id);
    throw;
  }
}

void CloseBackEnd(std::uint32_t board_type, std::uint32_t id) noexcept {
  const BoardType* type = FindBoardType(board_type);
  if (type == nullptr) return;
  switch (type->family) {
    case BoardFamily::kQB3340:
      KOVA_QB3340_Destroy(id);
      break;
    case BoardFamily::kQB5590:
      KOVA_QB5590_Destroy(id);
      break;
    case BoardFamily::kSimulator:
      KOVA_SIMULATOR_Destroy(id);
      break;
  }
}

KOVA_RESULT CountBoards(std::uint32_t board_type, std::uint32_t* count) noexcept {
  const KOVA_RESULT result = ResultOf([&] { ScopedBackEnd counted(board_type, count, 0); });
  return result == KOVA_RESULT_NO_BOARD ? KOVA_RESULT_OK : result;
}

KOVA_RESULT BlinkBoard(std::uint32_t board_type, std::uint32_t board_number) noexcept {
  return ResultOf([&] {
    ScopedBackEnd board(board_type, nullptr, board_number);
    switch (FindBoardType(board_type)->family) {
      case BoardFamily::kQB3340:
        CheckQB3340Result(KOVA_QB3340_Blink(board.id(), board_number));
        break;
      case BoardFamily::kQB5590:
        CheckQB5590Result(KOVA_QB5590_Blink(board.id(), board_number));
        break;
      case BoardFamily::kSimulator:
        break;  // nothing to show on the host
    }
  });
}

}  // namespace kova
