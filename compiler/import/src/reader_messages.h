#pragma once

// Texts a load reports from more than one step.

// A buffer for converted or computed float data could not be had.
inline constexpr char kNoBufferMemory[] =
    "ERROR: Memory error while reading the Onnx weights file.";

// A record would need more links than its fixed link fields hold.
inline constexpr char kTooManyLinks[] = "ERROR: Too many input or outputs nodes in graph.";

// A constant holds another number of values than its dims declare.
inline constexpr char kTensorMismatch[] = "ERROR: Mismatch in tensor dimentions.";

// A record index outside the handed-out list.
inline constexpr char kWrongNodeIndex[] = "Wrong node index.";
