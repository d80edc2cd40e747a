#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "call_log.h"
#include "failure_rules.h"
#include "kova/boards/board_access_library.h"
#include "kova/virtual_board_control.h"
#include "virtual_board.h"

namespace kova::virtual_boards {

// The boards of one virtual board library and the handles the host holds
// on them. Every PL_* function of the library is one operation here: it is
// logged, answers an injected failure where a rule matches it, and never
// lets an exception out. Handles are numbers, so a stale one is refused,
// never followed.
class VirtualBoardLibrary {
 public:
  // Runs `call` on the library's one instance and answers its result. The
  // instance goes when the library unloads or the process exits, and then
  // stops every board's programs before it releases anything; a host thread
  // may still call in at exit, so its destruction waits for the calls
  // inside it, and from then on a call does nothing and answers `refused`.
  template <typename Call>
  static auto Serve(
      Call call, decltype(call(std::declval<VirtualBoardLibrary&>())) refused = VB_RESULT_FAILURE) {
    if (!EnterInstance()) return refused;
    struct Leave {
      ~Leave() { LeaveInstance(); }
    } leave;
    return call(Instance());
  }
  // Serve for a member function, with the arguments it takes.
  template <auto Member, typename... Args>
  static std::int32_t Pass(Args... args) {
    return Serve([&](VirtualBoardLibrary& library) { return (library.*Member)(args...); });
  }
  ~VirtualBoardLibrary();

  std::int32_t GetBoardCount(std::uint32_t* count);
  std::int32_t GetStmCount(std::uint32_t* count, std::uint32_t* serial_numbers,
                           std::uint32_t capacity);
  std::int32_t GetBoardDesc(std::uint32_t index, pl::BoardHandle* board);
  std::int32_t GetBoardDescEx(const pl::BoardSelector* selector, pl::BoardHandle* board);
  std::int32_t ResetBoard(pl::BoardHandle board);
  std::int32_t LoadInitCode(pl::BoardHandle board);
  std::int32_t CloseBoardDesc(pl::BoardHandle board);
  std::int32_t GetAccess(pl::BoardHandle board, CoreAddress core, pl::AccessHandle* access);
  std::int32_t CloseAccess(pl::AccessHandle access);
  std::int32_t LoadProgram(pl::AccessHandle access, const void* image, std::uint32_t bytes);
  std::int32_t ReadMemBlock(pl::AccessHandle access, std::uint32_t* buffer, std::uint32_t address,
                            std::uint32_t words);
  std::int32_t WriteMemBlock(pl::AccessHandle access, const std::uint32_t* buffer,
                             std::uint32_t address, std::uint32_t words);
  std::int32_t GetStatus(pl::AccessHandle access, std::uint32_t* status);
  std::int32_t SetTimeout(std::uint32_t timeout);
  std::int32_t Sync(pl::AccessHandle access, std::uint32_t value, std::uint32_t* returned);
  std::int32_t SyncArray(pl::AccessHandle access, std::uint32_t value, std::uint32_t address,
                         std::uint32_t length, std::uint32_t* value_back,
                         std::uint32_t* address_back, std::uint32_t* length_back);

  // Test control.
  std::int32_t SetBoards(std::uint32_t count, const std::uint32_t* serial_numbers);
  std::int32_t InjectFailure(const VirtualBoardFailure* failure);
  void ClearFailures();
  std::uint32_t ReadCallLog(VirtualBoardCall* calls, std::uint32_t capacity);
  void ClearCallLog();
  std::int32_t PeekMemory(std::uint32_t board, CoreAddress core, std::uint32_t address,
                          std::uint32_t* words, std::uint32_t count);
  std::int32_t PokeMemory(std::uint32_t board, CoreAddress core, std::uint32_t address,
                          const std::uint32_t* words, std::uint32_t count);
  void CountOpenHandles(std::uint32_t* descriptors, std::uint32_t* accesses);

 private:
  VirtualBoardLibrary();
  static VirtualBoardLibrary& Instance();
  // Whether a call may use the instance; each that may leaves it again.
  static bool EnterInstance();
  static void LeaveInstance();

  struct Descriptor {
    std::uint32_t index;
    std::shared_ptr<VirtualBoard> board;
  };
  struct Access {
    std::uintptr_t descriptor;
    std::uint32_t index;
    CoreAddress core;
    std::shared_ptr<VirtualBoard> board;
  };

  // Runs `body` for the call, logs the call with its result and answers it.
  template <typename Body>
  std::int32_t Answer(VirtualBoardCall call, Body body);
  // Answer for a call on an open descriptor or access: refused when it is
  // not open, then injected failures, then `body` with it.
  template <typename Body>
  std::int32_t AnswerOnBoard(VirtualBoardCall call, pl::BoardHandle handle, Body body);
  template <typename Body>
  std::int32_t AnswerOnAccess(VirtualBoardCall call, pl::AccessHandle handle, Body body);
  // The injected result for `call`, if a rule matches it.
  std::optional<std::int32_t> Injected(const VirtualBoardCall& call);
  // The board of index `index`, its memory reserved on first use; null
  // beyond the count. The caller holds the lock.
  std::shared_ptr<VirtualBoard> BoardAt(std::uint32_t index);
  // BoardAt under the lock, for test control.
  std::shared_ptr<VirtualBoard> BoardForControl(std::uint32_t index);
  std::int32_t OpenBoard(std::uint32_t index, pl::BoardHandle* board, VirtualBoardCall& call);
  // The open descriptor or access behind a handle (names it in `call`).
  std::optional<Descriptor> FindDescriptor(pl::BoardHandle handle, VirtualBoardCall& call);
  std::optional<Access> FindAccess(pl::AccessHandle handle, VirtualBoardCall& call);
  pl::BoardHandle NewHandle() { return reinterpret_cast<pl::BoardHandle>(next_handle_++); }

  std::mutex mutex_;
  std::vector<std::uint32_t> serial_numbers_;
  std::vector<std::shared_ptr<VirtualBoard>> boards_;
  std::map<std::uintptr_t, Descriptor> descriptors_;
  std::map<std::uintptr_t, Access> accesses_;
  std::uintptr_t next_handle_ = 1;
  FailureRules failures_;
  CallLog log_;
};

}  // namespace kova::virtual_boards
