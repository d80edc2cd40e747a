#pragma once

#include "nn_description.h"
#include "nn_shapes.h"

namespace kova::gui {

// Throws when the description cannot read this model: a classifier's labels
// must name every output value, the picture format must fill the input, and
// a YOLO network needs an anchor pair for every anchor its outputs hold.
void checkDescriptionFitsModel(const NnDescription& description, const NnShapes& shapes,
                               bool planar);

}  // namespace kova::gui
