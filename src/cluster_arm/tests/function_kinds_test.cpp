// Every kind of function has its row (header size, operands) and a handler
// in the cluster program; numbers past the kinds have neither, so the
// loader's check refuses them rather than the cluster passing them over.
#include <gtest/gtest.h>

#include <cstdint>

#include "kova/cpu.h"
#include "kova/function_kinds.h"

namespace kova {
namespace {

TEST(FunctionKinds, EveryKindHasARowAndAHandler) {
  for (std::uint32_t type = 0; type < ddr::unknown; ++type) {
    const ddr::FunctionKind* kind = ddr::FindFunctionKind(type);
    ASSERT_NE(kind, nullptr) << type;
    EXPECT_EQ(kind->type, type);
    EXPECT_NE(kind->name, nullptr) << type;
    EXPECT_GE(kind->header_bytes, sizeof(ddr::FuncHeader)) << kind->name;
    EXPECT_EQ(kind->header_bytes % 8, 0u) << kind->name << ": headers follow each other 8-byte aligned";
    EXPECT_NE(CPU::HandlerOf(type), nullptr) << kind->name;
  }
}

TEST(FunctionKinds, NumbersPastTheKindsHaveNoRowAndNoHandler) {
  for (const std::uint32_t type : {std::uint32_t{ddr::unknown}, std::uint32_t{ddr::unknown} + 1, UINT32_MAX}) {
    EXPECT_EQ(ddr::FindFunctionKind(type), nullptr) << type;
    EXPECT_EQ(ddr::HeaderBytes(type), 0u) << type;
    EXPECT_EQ(CPU::HandlerOf(type), nullptr) << type;
  }
}

}  // namespace
}  // namespace kova
