/*
 * Fills the padded borders of a kernel's input with the padding value, one DMA set per line of
 * each area.
 */
#include "padding.h"

#include <initializer_list>

#include "dma.h"

namespace kova {

void SetPaddingArea(const Padding::Area& area, float* data, float value, std::uint32_t step,
                    bool check) {
  if (area.padding == 0) return;
  float* p = data + area.offset;
  // Only the first float is compared, so a partly filled area counts as filled.
  if (check && p[0] == value) return;
  for (std::uint32_t line = 0; line < area.height; ++line, p += step)
    dma::Set(p, value, area.width);
}

void SetPadding(const Padding& padding, float* data, bool check) {
  for (const Padding::Area* area :
       {&padding.top_area, &padding.bottom_area, &padding.left_area, &padding.right_area}) {
    SetPaddingArea(*area, data, padding.value, padding.step, check);
  }
}

}  // namespace kova
