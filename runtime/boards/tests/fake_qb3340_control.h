/*
 * Gives a test direct control of the fake board library. The constructor opens the library with
 * dlopen by its shared-object file name and resolves each FAKE_ function into a typed pointer, and
 * it throws if the library or any function is missing. The destructor closes the handle. Each
 * member just forwards to the matching fake function.
 */
#pragma once

// The test control of fake_qb3340_board.c, reached through a handle of the
// test's own, so the fake's state outlives the back end's library handle.

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class FakeQB3340Control {
 public:
  explicit FakeQB3340Control(const std::string& file_name)
      : handle_(dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + file_name);
    Bind(set_boards_, "FAKE_SetBoards");
    Bind(set_status_, "FAKE_SetStatus");
    Bind(fail_, "FAKE_Fail");
    Bind(answer_step_, "FAKE_AnswerStep");
    Bind(log_, "FAKE_Log");
    Bind(open_handles_, "FAKE_OpenHandles");
    Bind(memory_, "FAKE_Memory");
  }
  ~FakeQB3340Control() { dlclose(handle_); }
  FakeQB3340Control(const FakeQB3340Control&) = delete;
  FakeQB3340Control& operator=(const FakeQB3340Control&) = delete;

  // Also clears memory, log, failures and step answers.
  void SetBoards(std::uint32_t count) { set_boards_(count); }
  void SetStatus(std::uint32_t status) { set_status_(status); }
  // argument -1 matches every call of the function.
  void Fail(const char* function, std::int64_t argument, std::int32_t result) {
    fail_(function, argument, result);
  }
  // A null name is what the fake takes as clearing the failure; the tests expect calls to succeed
  // again afterwards.
  void ClearFailure() { fail_(nullptr, -1, 0); }
  void AnswerStep(std::uint32_t step, std::uint32_t answer) { answer_step_(step, answer); }
  // The fake's text is copied into a string, so the caller keeps a snapshot of the log as it stood
  // at this call.
  std::string Log() const { return log_(); }
  int OpenHandles() const { return open_handles_(); }
  // The tests index the returned pointer directly by board address, such as kModelAddress.
  std::uint32_t* Memory() const { return memory_(); }

 private:
  // Looks up the symbol and casts it to the member's pointer type, which must match the fake's
  // actual signature. A missing symbol throws, naming it.
  template <typename Function>
  void Bind(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(handle_, name));
    if (function == nullptr) throw std::runtime_error(std::string("no ") + name);
  }

  void* handle_;
  void (*set_boards_)(std::uint32_t) = nullptr;
  void (*set_status_)(std::uint32_t) = nullptr;
  void (*fail_)(const char*, std::int64_t, std::int32_t) = nullptr;
  void (*answer_step_)(std::uint32_t, std::uint32_t) = nullptr;
  const char* (*log_)() = nullptr;
  int (*open_handles_)() = nullptr;
  std::uint32_t* (*memory_)() = nullptr;
};
