/*
 * Creates a uniquely named temporary directory on construction and deletes it with its contents on
 * destruction; copying is deleted so one object owns the removal.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kova::console::testing {

// A fresh directory for one test's files, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string name = (std::filesystem::temp_directory_path() / "kova_console_XXXXXX").string();
    // mkdtemp fills in the XXXXXX within name itself.
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
    path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code error;
    // The error_code form stops removal failures throwing from the destructor.
    std::filesystem::remove_all(path_, error);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kova::console::testing
