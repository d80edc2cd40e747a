#pragma once

#include <memory>
#include <vector>

#include "nn_description.h"
#include "nn_shapes.h"

class QImage;
class QLabel;

namespace kova::gui {

// Output buffers of one frame: one per model output, in the order of the
// output shapes; value (x, y, c) of output k at (y * width + x) * depth + c.
using NnOutputs = std::vector<std::vector<float>>;

// A view that turns each frame's outputs into something to look at.
class NnResults {
 public:
  virtual void show(const NnOutputs& outputs) = 0;
  virtual ~NnResults() = default;
};

// Replaces view with the one for the description's network type; the new view
// is in place before the old one goes. The view keeps references to the
// description, the shapes, the window's display image and its label, which
// must outlive it. Throws std::runtime_error("Unexpected neural network")
// for another type, and the old view stays.
void createResultsView(std::unique_ptr<NnResults>& view, const NnDescription& description,
                       const NnShapes& shapes, QImage& image, QLabel& imageLabel);

}  // namespace kova::gui
