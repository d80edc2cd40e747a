// Small stand-ins for the QB3340 family's board programs, for back ends
// built for tests against boards that take any program.

#include <array>
#include <cstring>

#include "qb3340_programs.h"

namespace kova {
namespace {

struct Named {
  const char* name;
  std::array<char, 16> bytes;
};

const Named kPrograms[] = {
    {kCore0Program, {"core 0 program"}},
    {kCore1Program, {"core 1 program"}},
    {kBlinkProgram, {"blink program"}},
};

}  // namespace

QB3340Program FindQB3340Program(const char* name) noexcept {
  for (const Named& program : kPrograms) {
    if (std::strcmp(program.name, name) == 0) return {program.bytes.data(), program.bytes.size()};
  }
  return {};
}

}  // namespace kova
