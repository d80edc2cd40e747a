// Every kind of function has its row (header size, operands) and a handler
// in the cluster program; numbers past the kinds have neither, so the
// model check refuses them rather than the cluster passing them over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kova/cpu.h"
#include "kova/function_kinds.h"
#include "kova/function_operands.h"

namespace kova {
namespace {

TEST(FunctionKinds, EveryKindHasARowAndAHandler) {
  for (std::uint32_t type = 0; type < ddr::unknown; ++type) {
    const ddr::FunctionKind* kind = ddr::FindFunctionKind(type);
    ASSERT_NE(kind, nullptr) << type;
    EXPECT_EQ(kind->type, type);
    EXPECT_NE(kind->name, nullptr) << type;
    EXPECT_GE(kind->header_bytes, sizeof(ddr::FuncHeader)) << kind->name;
    EXPECT_EQ(kind->header_bytes % 8, 0u)
        << kind->name << ": headers follow each other 8-byte aligned";
    EXPECT_NE(CPU::HandlerOf(type), nullptr) << kind->name;
  }
}

TEST(FunctionKinds, NumbersPastTheKindsHaveNoRowAndNoHandler) {
  for (const std::uint32_t type :
       {std::uint32_t{ddr::unknown}, std::uint32_t{ddr::unknown} + 1, UINT32_MAX}) {
    EXPECT_EQ(ddr::FindFunctionKind(type), nullptr) << type;
    EXPECT_EQ(ddr::HeaderBytes(type), 0u) << type;
    EXPECT_EQ(CPU::HandlerOf(type), nullptr) << type;
  }
}

// A small list: two inputs, a binary function of both, a binary function
// with a constant (naming itself), a concatenation of earlier results.
struct SmallList {
  ddr::FuncHeader input0{};
  ddr::FuncHeader input1{};
  ddr::BinaryFuncHeader sum{};
  ddr::BinaryFuncHeader scaled{};
  ddr::ConcatenationHeader joined{};
  std::vector<const ddr::FuncHeader*> headers;

  SmallList() {
    input0.type = ddr::initialization, input0.number = 0, input0.input = 0;
    input1.type = ddr::initialization, input1.number = 1, input1.input = 1;
    sum.type = ddr::addition, sum.number = 2, sum.input = 0, sum.term = 1;
    scaled.type = ddr::multiplication, scaled.number = 3, scaled.input = 2, scaled.term = 3;
    joined.type = ddr::concatenation, joined.number = 4, joined.input = 3, joined.terms = 2;
    joined.term[0] = 2, joined.term[1] = 0;
    headers = {&input0, &input1, &sum, &scaled, &joined};
  }
  const ddr::FuncHeader& operator()(std::uint32_t number) const { return *headers[number]; }
};

TEST(FunctionOperands, LastReadersFollowEveryOperandButAConstant) {
  const SmallList list;
  EXPECT_EQ(ddr::LastReaders(5, list), (std::vector<std::uint32_t>{4, 2, 4, 4, 5}));
}

// The compiler's planner and the model check both reuse buffers by
// these numbers: a buffer freed too early is overwritten while still read.
TEST(FunctionOperands, HostReadResultsAndTheInputsOfAModelOfSeveralLiveToTheEnd) {
  const SmallList list;
  const auto none = [](std::uint32_t) { return false; };
  EXPECT_EQ(ddr::LastUses(5, list, none), (std::vector<std::uint32_t>{5, 5, 4, 4, 5}));
  const auto third = [](std::uint32_t number) { return number == 2; };
  EXPECT_EQ(ddr::LastUses(5, list, third), (std::vector<std::uint32_t>{5, 5, 5, 4, 5}));
  // The same from readers found before.
  EXPECT_EQ(ddr::LastUses(ddr::LastReaders(5, list), list, third),
            (std::vector<std::uint32_t>{5, 5, 5, 4, 5}));

  // With one input, the input's buffer is free after its last reader.
  SmallList one_input;
  one_input.input1.type = ddr::abs;
  one_input.input1.input = 0;
  EXPECT_EQ(ddr::LastUses(5, one_input, none), (std::vector<std::uint32_t>{4, 2, 4, 4, 5}));
}

}  // namespace
}  // namespace kova
