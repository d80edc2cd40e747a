#include "qb5590/constant_writes.h"

namespace kova::qb5590 {

void WriteConstants(ConstantWrites& constants, UnitWindow& window) {
  for (ConstantWrites::Writer& writer : constants.writers) {
    window.Claim(writer.end);
    writer.write();
    // A writer's copy of its node and folded factors is not needed again.
    writer.write = nullptr;
  }
  constants.writers.clear();
}

}  // namespace kova::qb5590
