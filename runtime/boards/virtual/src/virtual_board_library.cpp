/*
 * Serves the PL_* host calls and the test-control calls over a list of virtual boards held by one
 * process-wide instance. Each PL call builds a VirtualBoardCall, finds its board or access handle
 * under mutex_, checks the injected failures, runs its body and logs the call with its result
 * through Answer. Descriptors map open board handles to a board index and a shared board; accesses
 * map access handles to one processor of such a board and to the descriptor they came from. Boards
 * are made on first use and kept across closes, and SetBoards changes the list only while no
 * descriptor is open. Test-control calls bypass the log and the injected failures.
 */
#include "virtual_board_library.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "board_type.h"

namespace kova::virtual_boards {

namespace {

// A library finds two boards unless a test says otherwise.
constexpr std::uint32_t kDefaultBoards = 2;
// Each board reserves about 2 GiB of address space.
constexpr std::uint32_t kMostBoards = 64;

// Numbers are kBoardType.number * 1000 + 1 up to + count: with a number of 5 and a count of 2 this
// gives 5001 and 5002.
std::vector<std::uint32_t> DefaultSerialNumbers(std::uint32_t count) {
  std::vector<std::uint32_t> serial_numbers(count);
  for (std::uint32_t i = 0; i < count; ++i) serial_numbers[i] = kBoardType.number * 1000 + i + 1;
  return serial_numbers;
}

// Starts a log record for `function` with the selector fields at VB_ANY and the result OK; each
// caller fills in only what its call names.
VirtualBoardCall CallOf(VirtualBoardFunction function) {
  return {0, function, VB_ANY, VB_ANY, VB_ANY, VB_ANY, 0, VB_RESULT_OK};
}

// The length field counts 32-bit words, not bytes.
VirtualBoardCall TransferCall(VirtualBoardFunction function, std::uint32_t address,
                              std::uint32_t words) {
  VirtualBoardCall call = CallOf(function);
  call.address = address;
  call.length = words;
  return call;
}

// Handles are keyed by their pointer value, so the maps never dereference a handle a host passes
// in.
std::uintptr_t HandleNumber(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// The calls inside the instance, and whether it still lets calls in. Plain
// atomics, which no destructor touches: a call at exit finds them intact
// after the instance has gone.
std::atomic<std::uint32_t> calls_inside{0};
std::atomic<bool> instance_closed{false};

}  // namespace

// Made on first use and destroyed at exit, when its destructor closes the instance to later calls.
VirtualBoardLibrary& VirtualBoardLibrary::Instance() {
  static VirtualBoardLibrary library;
  return library;
}

// Sequentially consistent: either the destruction sees the call inside and
// waits for it, or the call sees the instance closed.
bool VirtualBoardLibrary::EnterInstance() {
  // The count goes up before the closed flag is read: checking first would let the destructor see
  // zero calls between the check and the increment, and then destroy the instance under a running
  // call.
  calls_inside.fetch_add(1);
  if (!instance_closed.load()) return true;
  // Undoes the count so the destructor's wait can end; the caller must not touch the instance.
  LeaveInstance();
  return false;
}

void VirtualBoardLibrary::LeaveInstance() { calls_inside.fetch_sub(1); }

VirtualBoardLibrary::VirtualBoardLibrary()
    : serial_numbers_(DefaultSerialNumbers(kDefaultBoards)), boards_(serial_numbers_.size()) {}

VirtualBoardLibrary::~VirtualBoardLibrary() {
  instance_closed.store(true);
  while (calls_inside.load() != 0) std::this_thread::yield();
  // Every board's threads end before any board's memory goes.
  for (const std::shared_ptr<VirtualBoard>& board : boards_) {
    // A slot whose board was never made stays null and has nothing to stop.
    if (board != nullptr) board->StopPrograms();
  }
}

template <typename Body>
std::int32_t VirtualBoardLibrary::Answer(VirtualBoardCall call, Body body) {
  try {
    call.result = body(call);
  } catch (...) {
    // Memory that cannot be reserved, a thread that cannot start.
    call.result = VB_RESULT_FAILURE;
  }
  std::lock_guard lock(mutex_);
  log_.Add(call);
  return call.result;
}

// Matches against the call as filled so far, so the board and processor a handle resolved to can
// select an injected failure.
std::optional<std::int32_t> VirtualBoardLibrary::Injected(const VirtualBoardCall& call) {
  std::lock_guard lock(mutex_);
  return failures_.Match(call);
}

// Called only with mutex_ held. An index past the list gives null; MakeVirtualBoard may throw
// std::bad_alloc, which Answer or Guarded turn into VB_RESULT_FAILURE.
std::shared_ptr<VirtualBoard> VirtualBoardLibrary::BoardAt(std::uint32_t index) {
  if (index >= boards_.size()) return nullptr;
  if (boards_[index] == nullptr) boards_[index] = MakeVirtualBoard(kBoardType.family);
  return boards_[index];
}

std::optional<VirtualBoardLibrary::Descriptor> VirtualBoardLibrary::FindDescriptor(
    pl::BoardHandle handle, VirtualBoardCall& call) {
  std::lock_guard lock(mutex_);
  const auto found = descriptors_.find(HandleNumber(handle));
  if (found == descriptors_.end()) return std::nullopt;
  call.board = found->second.index;
  // The descriptor is returned by value, so its shared board stays alive after the lock is
  // released, even if the handle is closed meanwhile.
  return found->second;
}

std::optional<VirtualBoardLibrary::Access> VirtualBoardLibrary::FindAccess(pl::AccessHandle handle,
                                                                           VirtualBoardCall& call) {
  std::lock_guard lock(mutex_);
  const auto found = accesses_.find(HandleNumber(handle));
  if (found == accesses_.end()) return std::nullopt;
  const Access& access = found->second;
  call.board = access.index;
  call.cluster = access.core.cluster;
  call.core = access.core.core;
  // An access outlives its closed descriptor only as a leak to be counted.
  if (!descriptors_.contains(access.descriptor)) return std::nullopt;
  return access;
}

std::int32_t VirtualBoardLibrary::GetBoardCount(std::uint32_t* count) {
  return Answer(CallOf(VB_PL_GetBoardCount), [&](VirtualBoardCall& call) -> std::int32_t {
    // The injected failure is checked before the argument check, so a test can make even a call
    // with a null count answer its own result.
    if (auto injected = Injected(call)) return *injected;
    if (count == nullptr) return VB_RESULT_FAILURE;
    std::lock_guard lock(mutex_);
    *count = static_cast<std::uint32_t>(serial_numbers_.size());
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::GetStmCount(std::uint32_t* count, std::uint32_t* serial_numbers,
                                              std::uint32_t capacity) {
  return Answer(CallOf(VB_PL_GetStmCount), [&](VirtualBoardCall& call) -> std::int32_t {
    if (auto injected = Injected(call)) return *injected;
    // A null array is allowed only with capacity 0. The count always reports every board while at
    // most `capacity` numbers are copied: with 3 boards and a capacity of 2, the first two are
    // copied and the count is 3.
    if (count == nullptr || (serial_numbers == nullptr && capacity != 0)) return VB_RESULT_FAILURE;
    std::lock_guard lock(mutex_);
    *count = static_cast<std::uint32_t>(serial_numbers_.size());
    std::copy_n(serial_numbers_.begin(), std::min<std::size_t>(capacity, serial_numbers_.size()),
                serial_numbers);
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::OpenBoard(std::uint32_t index, pl::BoardHandle* board,
                                            VirtualBoardCall& call) {
  if (auto injected = Injected(call)) return *injected;
  if (board == nullptr) return VB_RESULT_FAILURE;
  std::lock_guard lock(mutex_);
  // serial_numbers_ and boards_ always have the same size, both set in the constructor and in
  // SetBoards, so this check also bounds BoardAt.
  if (index >= serial_numbers_.size()) return VB_RESULT_FAILURE;
  // One host at a time: a second one would reset the first one's programs.
  for (const auto& [handle, descriptor] : descriptors_) {
    if (descriptor.index == index) return VB_RESULT_BUSY;
  }
  // The board is made before a handle exists, so a failure to make it leaves no descriptor behind.
  std::shared_ptr<VirtualBoard> opened = BoardAt(index);
  *board = NewHandle();
  descriptors_.emplace(HandleNumber(*board), Descriptor{index, std::move(opened)});
  return VB_RESULT_OK;
}

std::int32_t VirtualBoardLibrary::GetBoardDesc(std::uint32_t index, pl::BoardHandle* board) {
  VirtualBoardCall call = CallOf(VB_PL_GetBoardDesc);
  // The index is set before Answer, so even an index out of range is logged with it.
  call.board = index;
  return Answer(call, [&](VirtualBoardCall& call) { return OpenBoard(index, board, call); });
}

std::int32_t VirtualBoardLibrary::GetBoardDescEx(const pl::BoardSelector* selector,
                                                 pl::BoardHandle* board) {
  return Answer(CallOf(VB_PL_GetBoardDescEx), [&](VirtualBoardCall& call) -> std::int32_t {
    // Only selection by serial number is served. A bad selector or an unknown number fails before
    // any injected failure is consulted.
    if (selector == nullptr || selector->kind != pl::kSelectBySerialNumber)
      return VB_RESULT_FAILURE;
    std::uint32_t index = 0;
    {
      // The lock is held only for the lookup, because OpenBoard takes mutex_ again and std::mutex
      // is not recursive.
      std::lock_guard lock(mutex_);
      const auto found =
          std::find(serial_numbers_.begin(), serial_numbers_.end(), selector->serial_number);
      if (found == serial_numbers_.end()) return VB_RESULT_FAILURE;
      index = static_cast<std::uint32_t>(found - serial_numbers_.begin());
    }
    call.board = index;
    return OpenBoard(index, board, call);
  });
}

template <typename Body>
std::int32_t VirtualBoardLibrary::AnswerOnBoard(VirtualBoardCall call, pl::BoardHandle handle,
                                                Body body) {
  return Answer(call, [&](VirtualBoardCall& call) -> std::int32_t {
    const auto descriptor = FindDescriptor(handle, call);
    // The handle is looked up before the injection check, so an unknown handle always fails, and
    // an injected failure can name the board the handle found.
    if (!descriptor) return VB_RESULT_FAILURE;
    if (auto injected = Injected(call)) return *injected;
    return body(*descriptor);
  });
}

template <typename Body>
std::int32_t VirtualBoardLibrary::AnswerOnAccess(VirtualBoardCall call, pl::AccessHandle handle,
                                                 Body body) {
  return Answer(call, [&](VirtualBoardCall& call) -> std::int32_t {
    const auto access = FindAccess(handle, call);
    // FindAccess also refuses an access whose descriptor has been closed.
    if (!access) return VB_RESULT_FAILURE;
    if (auto injected = Injected(call)) return *injected;
    return body(*access);
  });
}

std::int32_t VirtualBoardLibrary::ResetBoard(pl::BoardHandle board) {
  return AnswerOnBoard(CallOf(VB_PL_ResetBoard), board, [](const Descriptor& descriptor) {
    // Programs end; the board's memory stays as it is.
    descriptor.board->StopPrograms();
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::LoadInitCode(pl::BoardHandle board) {
  // Nothing to set up on a virtual board.
  return AnswerOnBoard(CallOf(VB_PL_LoadInitCode), board,
                       [](const Descriptor&) { return VB_RESULT_OK; });
}

std::int32_t VirtualBoardLibrary::CloseBoardDesc(pl::BoardHandle board) {
  return AnswerOnBoard(CallOf(VB_PL_CloseBoardDesc), board, [&](const Descriptor& descriptor) {
    // Stopping joins the board's threads, so it runs outside mutex_. Accesses taken through this
    // handle stay in accesses_, and FindAccess refuses them until each is closed.
    descriptor.board->StopPrograms();
    std::lock_guard lock(mutex_);
    descriptors_.erase(HandleNumber(board));
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::GetAccess(pl::BoardHandle board, CoreAddress core,
                                            pl::AccessHandle* access) {
  VirtualBoardCall call = CallOf(VB_PL_GetAccess);
  call.cluster = core.cluster;
  call.core = core.core;
  return AnswerOnBoard(call, board, [&](const Descriptor& descriptor) {
    // Only a processor the board has can get an access.
    if (access == nullptr || !descriptor.board->HasProcessor(core)) return VB_RESULT_FAILURE;
    std::lock_guard lock(mutex_);
    *access = NewHandle();
    accesses_.emplace(HandleNumber(*access),
                      Access{HandleNumber(board), descriptor.index, core, descriptor.board});
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::CloseAccess(pl::AccessHandle access) {
  // Does not go through FindAccess, so an access whose descriptor has closed can still be
  // released. failures_ is matched directly because mutex_ is already held and Injected would lock
  // it again.
  return Answer(CallOf(VB_PL_CloseAccess), [&](VirtualBoardCall& call) -> std::int32_t {
    std::lock_guard lock(mutex_);
    const auto found = accesses_.find(HandleNumber(access));
    if (found == accesses_.end()) return VB_RESULT_FAILURE;
    call.board = found->second.index;
    call.cluster = found->second.core.cluster;
    call.core = found->second.core.core;
    if (auto injected = failures_.Match(call)) return *injected;
    accesses_.erase(found);
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::LoadProgram(pl::AccessHandle access, const void* image,
                                              std::uint32_t bytes) {
  VirtualBoardCall call = CallOf(VB_PL_LoadProgram);
  call.length = bytes;
  return AnswerOnAccess(call, access, [&](const Access& target) {
    // The image is checked on every load; a refused image answers VB_RESULT_PROGRAM_REFUSED
    // without touching the board.
    const board_programs::ImageCheck check = board_programs::CheckBoardProgramImage(image, bytes);
    if (check.program == nullptr) return std::int32_t{VB_RESULT_PROGRAM_REFUSED};
    return target.board->LoadProgram(target.core, *check.program);
  });
}

std::int32_t VirtualBoardLibrary::ReadMemBlock(pl::AccessHandle access, std::uint32_t* buffer,
                                               std::uint32_t address, std::uint32_t words) {
  return AnswerOnAccess(
      TransferCall(VB_PL_ReadMemBlock, address, words), access, [&](const Access& target) {
        // A null buffer passes only for zero words; the board refuses an address outside the
        // processor's reach or one that is not word-aligned.
        const bool moved = (buffer != nullptr || words == 0) &&
                           target.board->Read(target.core, address, buffer, words);
        return moved ? VB_RESULT_OK : VB_RESULT_FAILURE;
      });
}

std::int32_t VirtualBoardLibrary::WriteMemBlock(pl::AccessHandle access,
                                                const std::uint32_t* buffer, std::uint32_t address,
                                                std::uint32_t words) {
  return AnswerOnAccess(
      TransferCall(VB_PL_WriteMemBlock, address, words), access, [&](const Access& target) {
        const bool moved = (buffer != nullptr || words == 0) &&
                           target.board->Write(target.core, address, buffer, words);
        return moved ? VB_RESULT_OK : VB_RESULT_FAILURE;
      });
}

std::int32_t VirtualBoardLibrary::GetStatus(pl::AccessHandle access, std::uint32_t* status) {
  return AnswerOnAccess(CallOf(VB_PL_GetStatus), access, [&](const Access& target) {
    if (status == nullptr) return VB_RESULT_FAILURE;
    *status = static_cast<std::uint32_t>(target.board->State(target.core));
    return VB_RESULT_OK;
  });
}

std::int32_t VirtualBoardLibrary::SetTimeout(std::uint32_t) {
  return Answer(CallOf(VB_PL_SetTimeout), [&](VirtualBoardCall& call) -> std::int32_t {
    if (auto injected = Injected(call)) return *injected;
    return VB_RESULT_OK;  // no call of a virtual board waits for the board
  });
}

std::int32_t VirtualBoardLibrary::Sync(pl::AccessHandle access, std::uint32_t value,
                                       std::uint32_t* returned) {
  VirtualBoardCall call = CallOf(VB_PL_Sync);
  // The synced value is logged in the address field.
  call.address = value;
  return AnswerOnAccess(call, access, [&](const Access& target) {
    // A board without its own Sync answers VB_RESULT_SYNC_ERROR through the VirtualBoard default.
    return target.board->Sync(target.core, value, returned);
  });
}

std::int32_t VirtualBoardLibrary::SyncArray(pl::AccessHandle access, std::uint32_t value,
                                            std::uint32_t address, std::uint32_t length,
                                            std::uint32_t* value_back, std::uint32_t* address_back,
                                            std::uint32_t* length_back) {
  VirtualBoardCall call = CallOf(VB_PL_SyncArray);
  call.address = value;
  return AnswerOnAccess(call, access, [&](const Access& target) {
    return target.board->SyncArray(target.core, value, address, length, value_back, address_back,
                                   length_back);
  });
}

std::int32_t VirtualBoardLibrary::SetBoards(std::uint32_t count,
                                            const std::uint32_t* serial_numbers) {
  if (count > kMostBoards) return VB_RESULT_FAILURE;
  // Declared before the lock, so its boards are destroyed after the lock is released, together
  // with their StopPrograms joins.
  std::vector<std::shared_ptr<VirtualBoard>> dropped;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  // The list cannot change while any board is open.
  if (!descriptors_.empty()) return VB_RESULT_BUSY;
  // A null array gives the default numbers for `count` boards; a count of 0 leaves no boards.
  serial_numbers_ = serial_numbers == nullptr
                        ? DefaultSerialNumbers(count)
                        : std::vector<std::uint32_t>(serial_numbers, serial_numbers + count);
  // Boards past the new count move out; new slots start null and are made on first use, and boards
  // within the count are kept.
  if (boards_.size() > count) dropped.assign(boards_.begin() + count, boards_.end());
  boards_.resize(count);
  return VB_RESULT_OK;
}

std::int32_t VirtualBoardLibrary::InjectFailure(const VirtualBoardFailure* failure) {
  if (failure == nullptr) return VB_RESULT_FAILURE;
  std::lock_guard lock(mutex_);
  failures_.Add(*failure);
  return VB_RESULT_OK;
}

void VirtualBoardLibrary::ClearFailures() {
  std::lock_guard lock(mutex_);
  failures_.Clear();
}

std::uint32_t VirtualBoardLibrary::ReadCallLog(VirtualBoardCall* calls, std::uint32_t capacity) {
  if (calls == nullptr) return 0;
  std::lock_guard lock(mutex_);
  // Copies at most `capacity` records and answers how many were copied.
  return log_.Copy(calls, capacity);
}

void VirtualBoardLibrary::ClearCallLog() {
  std::lock_guard lock(mutex_);
  log_.Clear();
}

std::shared_ptr<VirtualBoard> VirtualBoardLibrary::BoardForControl(std::uint32_t index) {
  std::lock_guard lock(mutex_);
  // Returns a shared board, so it stays alive through a SetBoards that drops it from the list.
  return BoardAt(index);
}

std::int32_t VirtualBoardLibrary::PeekMemory(std::uint32_t board, CoreAddress core,
                                             std::uint32_t address, std::uint32_t* words,
                                             std::uint32_t count) {
  // Needs no open descriptor and may make the board; it is neither logged nor subject to injected
  // failures.
  if (words == nullptr && count != 0) return VB_RESULT_FAILURE;
  const std::shared_ptr<VirtualBoard> target = BoardForControl(board);
  return target != nullptr && target->Read(core, address, words, count) ? VB_RESULT_OK
                                                                        : VB_RESULT_FAILURE;
}

std::int32_t VirtualBoardLibrary::PokeMemory(std::uint32_t board, CoreAddress core,
                                             std::uint32_t address, const std::uint32_t* words,
                                             std::uint32_t count) {
  if (words == nullptr && count != 0) return VB_RESULT_FAILURE;
  const std::shared_ptr<VirtualBoard> target = BoardForControl(board);
  return target != nullptr && target->Write(core, address, words, count) ? VB_RESULT_OK
                                                                         : VB_RESULT_FAILURE;
}

// Either pointer may be null; only the counts asked for are written.
void VirtualBoardLibrary::CountOpenHandles(std::uint32_t* descriptors, std::uint32_t* accesses) {
  std::lock_guard lock(mutex_);
  if (descriptors != nullptr) *descriptors = static_cast<std::uint32_t>(descriptors_.size());
  if (accesses != nullptr) *accesses = static_cast<std::uint32_t>(accesses_.size());
}

}  // namespace kova::virtual_boards
