/*
 * Runs a node script that times a model in an outside runtime and compares nothing itself: it
 * builds a shell command, reads everything the script prints with stderr merged in, and parses the
 * two times from the last line. The model's output goes through a temporary file that is read back
 * with ReadFloats and removed on every path after the child has run.
 */
#include "outside_runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "simulated_model.h"

namespace kova::benchmarks {

namespace {

// One shell word, whatever the path holds.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  // Each single quote closes the quoted word, adds an escaped quote and reopens it, so it's
  // becomes 'it'\''s' and the shell sees one word.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string OutsideRuntimeFolder() {
  const char* folder = std::getenv("KOVA_OUTSIDE_RUNTIME");
  // An unset variable and a variable set to an empty string both give an empty folder, which
  // OutsideRuntimeNamed treats as not named.
  return folder != nullptr ? folder : "";
}

bool OutsideRuntimeNamed() {
  if (!OutsideRuntimeFolder().empty()) return true;
  std::cerr << "KOVA_OUTSIDE_RUNTIME is not set: no outside runtime times "
               "(scripts/install-outside-runtime.sh installs one)\n";
  return false;
}

OutsideRuntimeTimes TimeInOutsideRuntime(const std::string& folder, const std::string& model,
                                         const std::string& input,
                                         const std::vector<std::int64_t>& dims) {
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() /
      ("kova_outside_runtime_" + std::to_string(getpid()) + ".bin");
  std::string command = "node " + Quoted(KOVA_OUTSIDE_RUNTIME_SCRIPT) + " " + Quoted(folder) + " " +
                        Quoted(model) + " " + Quoted(input) + " " + Quoted(output.string());
  for (const std::int64_t dim : dims) command += " " + std::to_string(dim);
  // Merging stderr lets the script's error messages end up in `said` and from there in `error`.
  command += " 2>&1";

  OutsideRuntimeTimes times;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {0.0, 0.0, {}, "cannot start node"};
  std::string said;
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) said += chunk;
  const int status = pclose(pipe);
  // The script's last line holds the two times, or what went wrong.
  const std::size_t last_line = said.find_last_of('\n', said.size() >= 2 ? said.size() - 2 : 0);
  std::istringstream last(said.substr(last_line == std::string::npos ? 0 : last_line + 1));
  if (status != 0 || !(last >> times.one_thread_ms >> times.all_threads_ms)) {
    // The error keeps all the script printed, trailing newlines cut; `output` stays empty.
    times.error = said.empty() ? "node failed" : said.substr(0, said.find_last_not_of('\n') + 1);
  } else {
    times.output = ReadFloats(output.string());
  }
  std::filesystem::remove(output);
  return times;
}

}  // namespace kova::benchmarks
