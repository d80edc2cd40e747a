/* A QB3340-family board access library for the host-side tests of Board and
 * of the QB3340 back end. It has FAKE_SetBoards boards (serial numbers 7000
 * on), keeps one word-addressed memory, logs every call, fails the call that
 * FAKE_Fail names and answers the back end's handshake on core 1:
 *
 *   first SyncArray: the model's length; reserves model memory
 *                    (0xFFFFFFFF when it does not fit)
 *   SyncArray 1:     the model's address
 *   SyncArray 2:     builds the network (here: nothing to build)
 *   SyncArray 3:     the information block's address (input slots at words
 *                    0 and 2, result set 0 at 24 + 2i, set 1 at 34 + 2i)
 *   SyncArray 4:     the status block's address (161 words; word 4 the
 *                    second block's address, word 5 the tick count)
 *   Sync 0:          runs input slot t into result set t, then t = 1 - t
 *                    (t = 0 when the program starts: the host never names
 *                    the slot); the tick count is 1 000 000 per frame
 *   Sync 1:          stops
 *
 * Its stand-in engine copies each result's words from the start of the
 * input slot; the virtual boards (runtime/boards/virtual) run the network.
 *
 * FAKE_AnswerStep makes a handshake step answer another value. Functions
 * can be left out with OMIT_PL_<name>, as in fake_board_library.c. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void* Handle;

enum {
  kMemoryWords = 1 << 24,
  kModelAddress = 0x10000,
  kModelCapacity = 0x3F0000,
  kInfoAddress = 0x8000,
  kStatusAddress = 0x8100,
  kSecondStatusAddress = 0x8300,
  kInputSlot0 = 0x400000,
  kInputSlot1 = 0x600000,
  kResultSet0 = 0x800000,
  kResultSet1 = 0xC00000,
  kResultStride = 0x80000,
  kTicksPerFrame = 1000000,
  kLogBytes = 1 << 16,
};

static uint32_t board_count;
static uint32_t status_value;
static uint32_t* memory;
static int handshake_step; /* 0: the next SyncArray carries the model length */
static uint32_t engine_slot;
static uint32_t step_answers[5];
static int step_answer_set[5];
static char log_text[kLogBytes];
static size_t log_length;
static char failing_function[32];
static int64_t failing_argument;
static int32_t failing_result;
static int open_descriptors;
static int open_accesses;
static int descriptors[16];
static int accesses[16][2];

static void Log(const char* format, int64_t a, int64_t b, int64_t c) {
  char line[128];
  int n = snprintf(line, sizeof line, format, (long long)a, (long long)b, (long long)c);
  if (n < 0 || log_length + (size_t)n + 1 >= kLogBytes) return;
  memcpy(log_text + log_length, line, (size_t)n);
  log_length += (size_t)n;
  log_text[log_length] = 0;
}

static int Fails(const char* function, int64_t argument, int32_t* result) {
  if (strcmp(function, failing_function) != 0) return 0;
  if (failing_argument >= 0 && failing_argument != argument) return 0;
  *result = failing_result;
  return 1;
}

static int CoreOf(Handle access) { return (int)(((int*)access - &accesses[0][0]) % 2); }

static int InMemory(uint32_t address, uint32_t words) {
  return memory != NULL && (uint64_t)address + words <= kMemoryWords;
}

/* The memory goes with the library. */
__attribute__((destructor)) static void FreeMemory(void) {
  free(memory);
  memory = NULL;
}

/* Test control. */

void FAKE_SetBoards(uint32_t count) {
  board_count = count;
  status_value = 0;
  handshake_step = 0;
  engine_slot = 0;
  memset(step_answer_set, 0, sizeof step_answer_set);
  log_length = 0;
  log_text[0] = 0;
  failing_function[0] = 0;
  /* Fresh zero pages: only what a test writes is ever touched. */
  free(memory);
  memory = calloc(kMemoryWords, sizeof(uint32_t));
}

void FAKE_SetStatus(uint32_t status) { status_value = status; }

/* `function` answers `result` when its argument (the core for GetAccess and
 * LoadProgram, the address for memory calls, the value for Sync and
 * SyncArray) is `argument`, or always for -1. Null clears it. */
void FAKE_Fail(const char* function, int64_t argument, int32_t result) {
  snprintf(failing_function, sizeof failing_function, "%s", function ? function : "");
  failing_argument = argument;
  failing_result = result;
}

/* The value step answers: step 0 is the model length, steps 1..4 the
 * values 1..4. */
void FAKE_AnswerStep(uint32_t step, uint32_t answer) {
  if (step > 4) return;
  step_answers[step] = answer;
  step_answer_set[step] = 1;
}

const char* FAKE_Log(void) { return log_text; }
int FAKE_OpenHandles(void) { return open_descriptors + open_accesses; }
uint32_t* FAKE_Memory(void) { return memory; }

/* The library. */

int32_t PL_GetBoardCount(uint32_t* count) {
  int32_t result;
  Log("PL_GetBoardCount\n", 0, 0, 0);
  if (Fails("PL_GetBoardCount", 0, &result)) return result;
  *count = board_count;
  return 0;
}

#ifndef OMIT_PL_GetStmCount
int32_t PL_GetStmCount(uint32_t* count, uint32_t* serials, uint32_t capacity) {
  int32_t result;
  Log("PL_GetStmCount %lld\n", capacity, 0, 0);
  if (Fails("PL_GetStmCount", capacity, &result)) return result;
  *count = board_count;
  for (uint32_t i = 0; serials != NULL && i < capacity && i < board_count; ++i)
    serials[i] = 7000 + i;
  return 0;
}
#endif

#ifndef OMIT_PL_GetBoardDesc
int32_t PL_GetBoardDesc(uint32_t index, Handle* board) {
  int32_t result;
  Log("PL_GetBoardDesc %lld\n", index, 0, 0);
  if (Fails("PL_GetBoardDesc", index, &result)) return result;
  if (index >= board_count || index >= 16) return 1;
  *board = &descriptors[index];
  ++open_descriptors;
  return 0;
}
#endif

#ifndef OMIT_PL_GetBoardDescEx
int32_t PL_GetBoardDescEx(const void* selector, Handle* board) {
  const uint32_t* words = selector;
  int32_t result;
  Log("PL_GetBoardDescEx kind %lld serial %lld\n", words[0], words[4], 0);
  if (Fails("PL_GetBoardDescEx", words[4], &result)) return result;
  uint32_t index = words[4] - 7000;
  if (words[0] != 2 || index >= board_count || index >= 16) return 1;
  *board = &descriptors[index];
  ++open_descriptors;
  return 0;
}
#endif

int32_t PL_ResetBoard(Handle board) {
  (void)board;
  return 1;
}
int32_t PL_LoadInitCode(Handle board) {
  (void)board;
  return 1;
}

int32_t PL_CloseBoardDesc(Handle board) {
  Log("PL_CloseBoardDesc\n", 0, 0, 0);
  if (board != NULL) --open_descriptors;
  return 0;
}

int32_t PL_GetAccess(Handle board, uint32_t core, Handle* access) {
  int32_t result;
  Log("PL_GetAccess %lld\n", core, 0, 0);
  if (Fails("PL_GetAccess", core, &result)) return result;
  if (board == NULL || core > 1) return 1;
  *access = &accesses[(int*)board - descriptors][core];
  ++open_accesses;
  return 0;
}

int32_t PL_CloseAccess(Handle access) {
  Log("PL_CloseAccess %lld\n", access ? CoreOf(access) : -1, 0, 0);
  if (access != NULL) --open_accesses;
  return 0;
}

int32_t PL_LoadProgram(Handle access, const void* image, uint32_t bytes) {
  int32_t result;
  (void)image;
  Log("PL_LoadProgram %lld %lld\n", CoreOf(access), bytes, 0);
  if (Fails("PL_LoadProgram", CoreOf(access), &result)) return result;
  if (CoreOf(access) == 1) {
    handshake_step = 0;
    engine_slot = 0;
  }
  return 0;
}

int32_t PL_ReadMemBlock(Handle access, uint32_t* buffer, uint32_t address, uint32_t words) {
  int32_t result;
  Log("PL_ReadMemBlock %lld %lld %lld\n", CoreOf(access), address, words);
  if (Fails("PL_ReadMemBlock", address, &result)) return result;
  if (!InMemory(address, words)) return 1;
  memcpy(buffer, memory + address, (size_t)words * 4);
  return 0;
}

int32_t PL_WriteMemBlock(Handle access, const uint32_t* buffer, uint32_t address, uint32_t words) {
  int32_t result;
  Log("PL_WriteMemBlock %lld %lld %lld\n", CoreOf(access), address, words);
  if (Fails("PL_WriteMemBlock", address, &result)) return result;
  if (!InMemory(address, words)) return 1;
  memcpy(memory + address, buffer, (size_t)words * 4);
  return 0;
}

int32_t PL_GetStatus(Handle access, uint32_t* status) {
  int32_t result;
  (void)access;
  if (Fails("PL_GetStatus", -1, &result)) return result;
  *status = status_value;
  return 0;
}

int32_t PL_SetTimeout(uint32_t timeout) {
  (void)timeout;
  return 0;
}

static uint32_t ResultSize(uint32_t i) { return memory[kModelAddress + 35 + i]; }
static uint32_t ResultCount(void) { return memory[kModelAddress + 14]; }

/* Runs input slot t into result set t: result i of set t is the first
 * words of input slot t. */
static void RunFrame(void) {
  const uint32_t input = engine_slot == 0 ? kInputSlot0 : kInputSlot1;
  const uint32_t set = engine_slot == 0 ? kResultSet0 : kResultSet1;
  for (uint32_t i = 0; i < ResultCount() && i < 5; ++i) {
    uint32_t words = ResultSize(i);
    if (words > kResultStride) words = kResultStride;
    memcpy(memory + set + i * kResultStride, memory + input, (size_t)words * 4);
  }
  memory[kStatusAddress + 5] = kTicksPerFrame;
  engine_slot = 1 - engine_slot;
}

int32_t PL_Sync(Handle access, uint32_t value, uint32_t* returned) {
  int32_t result;
  Log("PL_Sync %lld %lld\n", CoreOf(access), value, 0);
  if (Fails("PL_Sync", value, &result)) return result;
  if (value == 0 && memory != NULL) RunFrame();
  if (returned != NULL) *returned = 0;
  return 0;
}

/* Each step answers a value (0, or 0xFFFFFFFF for a refusal) and an address. */
int32_t PL_SyncArray(Handle access, uint32_t value, uint32_t address, uint32_t length,
                     uint32_t* value_back, uint32_t* address_back, uint32_t* length_back) {
  int32_t result;
  uint32_t step = handshake_step == 0 ? 0 : value;
  uint32_t answer = 0;
  uint32_t answer_address = 0;
  (void)address;
  (void)length;
  Log("PL_SyncArray %lld %lld\n", CoreOf(access), value, 0);
  if (Fails("PL_SyncArray", value, &result)) return result;
  if (memory == NULL) return 1;
  if (step == 0) {
    if (value > kModelCapacity) answer = 0xFFFFFFFF;
    handshake_step = 1;
  } else if (step == 1) {
    answer_address = kModelAddress;
  } else if (step == 3) {
    for (uint32_t i = 0; i < 5; ++i) {
      memory[kInfoAddress + 24 + 2 * i] = kResultSet0 + i * kResultStride;
      memory[kInfoAddress + 34 + 2 * i] = kResultSet1 + i * kResultStride;
    }
    memory[kInfoAddress + 0] = kInputSlot0;
    memory[kInfoAddress + 2] = kInputSlot1;
    answer_address = kInfoAddress;
  } else if (step == 4) {
    memory[kStatusAddress + 4] = kSecondStatusAddress;
    answer_address = kStatusAddress;
  }
  if (step <= 4 && step_answer_set[step]) answer = step_answers[step];
  if (value_back != NULL) *value_back = answer;
  if (address_back != NULL) *address_back = answer_address;
  if (length_back != NULL) *length_back = 0;
  return 0;
}
