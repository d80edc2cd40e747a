#pragma once

// Texts a load reports from more than one step.

#include <cstddef>
#include <string>

// A buffer for converted or computed float data could not be had.
inline constexpr char kNoBufferMemory[] =
    "ERROR: Memory error while reading the Onnx weights file.";

// A record would need more links than its fixed link fields hold.
inline constexpr char kTooManyLinks[] = "ERROR: Too many input or outputs nodes in graph.";

// The rules kTooManyLinks breaks, with the count that breaks them ("33",
// or "33 or more" where linking stopped at the first link too many); `past`
// says the count takes in what is reached past dropped nodes.
inline std::string TooManyOperandsRule(const std::string& operands, std::size_t capacity,
                                       bool past) {
  return "a layer reads at most " + std::to_string(capacity) + " operands" +
         (past ? ", counting those it reaches past dropped nodes" : "") + ", and this one reads " +
         operands;
}
inline std::string TooManyReadersRule(const std::string& readers, std::size_t capacity, bool past) {
  return "a layer's result is read by at most " + std::to_string(capacity) + " layers" +
         (past ? ", counting those that read it past dropped nodes" : "") + ", and " + readers +
         " read this one";
}

// A constant holds another number of values than its dims declare.
inline constexpr char kTensorMismatch[] = "ERROR: Mismatch in tensor dimentions.";

// A record index outside the handed-out list.
inline constexpr char kWrongNodeIndex[] = "Wrong node index.";
