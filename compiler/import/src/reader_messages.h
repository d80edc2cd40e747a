#pragma once

// Texts a load reports from more than one step.

// A buffer for converted or computed float data could not be had.
inline constexpr char kNoBufferMemory[] = "ERROR: Memory error while reading the Onnx weights file.";
