#pragma once

// How a tensor lies on the host: as in board memory.

#include "kova/qb3340/plane_layout.h"

namespace kova::emulator {

using qb3340::ChannelStride;
using qb3340::Even;
using qb3340::IsVector;
using qb3340::PlaneFloats;
using qb3340::Round64;

}  // namespace kova::emulator
