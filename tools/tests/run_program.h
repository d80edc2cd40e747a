#pragma once

// Runs a console program as its own process and collects what it printed.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_directory.h"

namespace kova::console::testing {

struct ProgramResult {
  int status = -1;  // the exit status, 0 to 255
  std::string output;
  std::string error;
};

inline std::string ReadText(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// file_size_limit caps the size of every file the program writes, as a full
// disk would: writes beyond it fail.
inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::optional<rlim_t> file_size_limit = std::nullopt) {
  ScratchDirectory captured;
  const std::string output_name = captured.File("stdout");
  const std::string error_name = captured.File("stderr");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int output = open(output_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = open(error_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (output < 0 || error < 0 || dup2(output, 1) < 0 || dup2(error, 2) < 0) _exit(127);
    if (file_size_limit) {
      signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
      const rlimit limit{*file_size_limit, *file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status))
    throw std::runtime_error(program + " did not exit normally");
  return {WEXITSTATUS(wait_status), ReadText(output_name), ReadText(error_name)};
}

// A run that failed as the consoles fail: exit status -1, the text and a line
// end on standard error, nothing on standard output, and no destination file.
inline void ExpectFailedRun(const ProgramResult& result, const std::string& text,
                            const std::string& destination) {
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.error, text + "\n");
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(std::filesystem::exists(destination)) << "destination left behind";
}

}  // namespace kova::console::testing
