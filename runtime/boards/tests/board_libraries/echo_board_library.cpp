// A QB5590-family board access library whose board runs no program: its
// memory keeps what the host writes, and it answers each host handshake at
// once, as a cluster program waiting for it would. Tests see what the host
// did through the echo_board_* functions.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t kClusters = 4;
constexpr std::uint32_t kControlProcessor = 0xFFFFFFFF;
constexpr std::uint32_t kHostCounter = 0x300000;
constexpr std::uint32_t kClusterCounter = kHostCounter + 4;

struct CoreSelector {
  std::uint32_t core;
  std::uint32_t cluster;
};

struct Access {
  std::uint32_t cluster;
  std::uint32_t core;
};

struct Event {
  char kind;  // 'W' write, 'R' read, 'L' program load
  std::uint32_t cluster;
  std::uint32_t core;
  std::uint32_t address;  // bytes; unused for a load
  std::uint32_t count;    // words, or bytes for a load
};

struct Board {
  std::mutex mutex;
  std::map<std::uint32_t, std::uint32_t> memory[kClusters];
  std::vector<Event> events;
  int open_handles = 0;
  bool answers = true;
  int descriptor = 0;  // its address is the board's handle
} board;

}  // namespace

extern "C" {

int32_t PL_GetBoardCount(uint32_t* count) {
  *count = 1;
  return 0;
}

int32_t PL_GetBoardDesc(uint32_t index, void** handle) {
  if (index != 0) return 1;
  std::lock_guard lock(board.mutex);
  ++board.open_handles;
  *handle = &board.descriptor;
  return 0;
}

int32_t PL_ResetBoard(void*) { return 0; }
int32_t PL_LoadInitCode(void*) { return 0; }

int32_t PL_CloseBoardDesc(void*) {
  std::lock_guard lock(board.mutex);
  --board.open_handles;
  return 0;
}

int32_t PL_GetAccess(void*, const CoreSelector* core, void** access) {
  if (core->cluster >= kClusters || (core->core >= 4 && core->core != kControlProcessor)) return 1;
  std::lock_guard lock(board.mutex);
  ++board.open_handles;
  *access = new Access{core->cluster, core->core};
  return 0;
}

int32_t PL_CloseAccess(void* access) {
  std::lock_guard lock(board.mutex);
  --board.open_handles;
  delete static_cast<Access*>(access);
  return 0;
}

int32_t PL_LoadProgram(void* handle, const void*, uint32_t bytes) {
  const auto* access = static_cast<const Access*>(handle);
  std::lock_guard lock(board.mutex);
  board.events.push_back({'L', access->cluster, access->core, 0, bytes});
  return 0;
}

int32_t PL_WriteMemBlock(void* handle, const uint32_t* words, uint32_t address, uint32_t count) {
  const auto* access = static_cast<const Access*>(handle);
  std::lock_guard lock(board.mutex);
  board.events.push_back({'W', access->cluster, access->core, address, count});
  auto& memory = board.memory[access->cluster];
  for (uint32_t k = 0; k < count; ++k) memory[address + 4 * k] = words[k];
  if (board.answers && address <= kHostCounter && kHostCounter < address + 4 * count) {
    memory[kClusterCounter] = memory[kHostCounter];
  }
  return 0;
}

int32_t PL_ReadMemBlock(void* handle, uint32_t* words, uint32_t address, uint32_t count) {
  const auto* access = static_cast<const Access*>(handle);
  std::lock_guard lock(board.mutex);
  board.events.push_back({'R', access->cluster, access->core, address, count});
  const auto& memory = board.memory[access->cluster];
  for (uint32_t k = 0; k < count; ++k) {
    const auto found = memory.find(address + 4 * k);
    words[k] = found == memory.end() ? 0 : found->second;
  }
  return 0;
}

// Test control.

// Forgets memory and events; open handles stay counted.
void echo_board_reset() {
  std::lock_guard lock(board.mutex);
  for (auto& memory : board.memory) memory.clear();
  board.events.clear();
  board.answers = true;
}

// A board that stops answering leaves every handshake waiting.
void echo_board_answer(int answers) {
  std::lock_guard lock(board.mutex);
  board.answers = answers != 0;
}

int echo_board_open_handles() {
  std::lock_guard lock(board.mutex);
  return board.open_handles;
}

void echo_board_poke(uint32_t cluster, uint32_t address, uint32_t value) {
  std::lock_guard lock(board.mutex);
  board.memory[cluster][address] = value;
}

uint32_t echo_board_peek(uint32_t cluster, uint32_t address) {
  std::lock_guard lock(board.mutex);
  const auto found = board.memory[cluster].find(address);
  return found == board.memory[cluster].end() ? 0 : found->second;
}

uint32_t echo_board_event_count() {
  std::lock_guard lock(board.mutex);
  return static_cast<uint32_t>(board.events.size());
}

// Event `index` as its kind, or 0 past the end.
char echo_board_event(uint32_t index, uint32_t* cluster, uint32_t* core, uint32_t* address,
                      uint32_t* count) {
  std::lock_guard lock(board.mutex);
  if (index >= board.events.size()) return 0;
  const Event& event = board.events[index];
  *cluster = event.cluster;
  *core = event.core;
  *address = event.address;
  *count = event.count;
  return event.kind;
}

}  // extern "C"
