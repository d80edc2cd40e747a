#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "description_files.h"

namespace kova::gui::testing {

// Puts a decimal-comma locale in force for the whole process, as the
// toolkit does when the user's environment names one; built with localedef
// into a temporary LOCPATH, so the machine needs no generated locales.
class GermanLocale {
 public:
  bool enable() {
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + folder_.path() + "/de_DE.UTF-8 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() { std::setlocale(LC_ALL, "C"); }

 private:
  ScratchFolder folder_;
};

}  // namespace kova::gui::testing
