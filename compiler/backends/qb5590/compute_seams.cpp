// Input margins, multi-unit seams and padding areas of the kernel functions.

#include <algorithm>

#include "qb5590/loader.h"
#include "qb5590/unit_models.h"

namespace kova {
namespace qb5590 {
namespace {

// Rows of `tensor` that units first to end - 1 hold.
std::int64_t RowsOfUnits(const UnitModels& units, std::uint32_t tensor, std::uint32_t first,
                         std::uint32_t end) {
  std::int64_t rows = 0;
  for (std::uint32_t unit = first; unit < end; ++unit) rows += units.Function(unit, tensor)->height;
  return rows;
}

}  // namespace

void ComputeSeams(UnitModels& units, std::uint32_t largest_kernel_height,
                  std::uint32_t largest_stride_height) {
  const std::int64_t mk = std::max<std::int64_t>(largest_stride_height, largest_kernel_height / 2);
  const std::uint32_t functions = units.headers[0]->functions;
  for (std::uint32_t i = 0; i < functions; ++i) {
    const std::uint32_t type = units.Function(0, i)->type;
    if (type != ddr::average_pooling && type != ddr::convolution && type != ddr::max_pooling) {
      continue;
    }
    std::uint32_t units_with_rows = 1;
    if (units.multi_unit) {
      for (std::uint32_t unit = 1; unit < 4; ++unit) {
        if (units.Function(unit, i)->height != 0) ++units_with_rows;
      }
    }
    const std::uint32_t c = units_with_rows;
    // A one-row operand is held whole by every unit, and each computes the
    // whole one-row result from it, like the only unit of a single-unit
    // model: no seams from its neighbours, padding on every side.
    const bool whole_in_every_unit =
        units.multi_unit && units.Function(0, units.Function(0, i)->input)->side_height == 1;
    const std::uint32_t last_position = whole_in_every_unit ? 0 : c - 1;
    for (std::uint32_t j = 0; j < c; ++j) {
      const std::uint32_t position = whole_in_every_unit ? 0 : j;
      auto* f = static_cast<ddr::KernelFuncHeader*>(units.Function(j, i));
      ddr::FuncHeader* p = units.Function(j, f->input);
      ddr::KernelFuncHeader::Padding& padding = f->padding;
      const std::int64_t kh = f->kernel_height;
      const std::int64_t sh = f->stride_height;
      const std::int64_t p_height = p->height;

      p->substrate_top = std::max<std::uint32_t>(p->substrate_top, static_cast<std::uint32_t>(mk));
      p->substrate_height = std::max<std::uint32_t>(
          p->substrate_height, static_cast<std::uint32_t>(p->substrate_top + p->height + mk));

      // Rows this unit is offset from where its first window should start;
      // the first unit's windows start its top padding above the tensor.
      std::int64_t m = (kh - 1) / 2 - std::int64_t{padding.top_area.padding};
      for (std::uint32_t r = 0; r < position; ++r) {
        const auto* f_r = static_cast<const ddr::KernelFuncHeader*>(units.Function(r, i));
        const ddr::FuncHeader* p_r = units.Function(r, f->input);
        m += std::int64_t{f_r->stride_height} * f_r->height - p_r->height;
      }

      std::int64_t l;
      std::int64_t v;
      f->top_seam_height = 0;
      if (position == 0) {
        l = v = padding.top_area.padding;
      } else {
        // Windows may reach past the rows of every unit above, into the
        // padding above the tensor.
        v = (kh - 1) / 2 - m;
        const std::int64_t rows_above = RowsOfUnits(units, f->input, 0, position);
        f->top_seam_height = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, rows_above));
        l = std::max<std::int64_t>(v - rows_above, 0);
        padding.top_area.padding = static_cast<std::uint32_t>(l);
      }

      f->bottom_seam_height = 0;
      std::int64_t w = padding.bottom_area.padding;
      std::int64_t a;
      if (position < last_position) {
        // Likewise below: past the rows of every unit below lies padding.
        w = kh / 2 + m + sh * (std::int64_t{f->height} - 1) - p_height + 1;
        const std::int64_t rows_below = RowsOfUnits(units, f->input, position + 1, units.count());
        f->bottom_seam_height =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 0, rows_below));
        a = std::max<std::int64_t>(w - rows_below, 0);
        padding.bottom_area.padding = static_cast<std::uint32_t>(a);
      } else {
        a = padding.bottom_area.padding;
        if (units.multi_unit && !whole_in_every_unit && c < 4) {
          // Units without output rows may still hold input rows that this
          // unit's last windows reach; only past them lies the bottom padding.
          const std::int64_t rows_below = RowsOfUnits(units, f->input, j + 1, units.count());
          w = kh / 2 + m + sh * (std::int64_t{f->height} - 1) - p_height + 1;
          f->bottom_seam_height =
              static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 0, rows_below));
          if (f->bottom_seam_height >= w) {
            padding.bottom_area.padding = 0;
            a = 0;
          }
        }
      }

      const std::int64_t ac = p->aligned_channels;
      const std::int64_t s = std::int64_t{p->substrate_width} * ac;
      const std::int64_t left = padding.left_area.padding;
      const std::int64_t right = padding.right_area.padding;
      const std::int64_t rows = std::max<std::int64_t>(w + p_height + v, 0);
      padding.step = static_cast<std::uint32_t>(s);
      padding.top_area.height = static_cast<std::uint32_t>(l);
      padding.top_area.offset = static_cast<std::int32_t>(-(l + f->top_seam_height) * s);
      padding.top_area.width = static_cast<std::uint32_t>(p->side_width * ac);
      padding.bottom_area.height = static_cast<std::uint32_t>(a);
      // Below the seam rows, which the padding must not overwrite.
      padding.bottom_area.offset =
          static_cast<std::int32_t>(s * (p_height + f->bottom_seam_height));
      padding.bottom_area.width = static_cast<std::uint32_t>(ac * p->side_width);
      padding.left_area.height = static_cast<std::uint32_t>(rows);
      padding.left_area.offset = static_cast<std::int32_t>(-(left + v * p->substrate_width) * ac);
      padding.left_area.width = static_cast<std::uint32_t>(left * ac);
      padding.right_area.height = static_cast<std::uint32_t>(rows);
      padding.right_area.offset = static_cast<std::int32_t>(ac * p->side_width - s * v);
      padding.right_area.width = static_cast<std::uint32_t>(right * ac);
      f->input_offset = static_cast<std::int32_t>(-(left + v * p->substrate_width) * ac);

      const std::int64_t old_bottom =
          std::int64_t{p->substrate_height} - p->substrate_top - p->height;
      const std::int64_t top = std::max<std::int64_t>(p->substrate_top, l + f->top_seam_height);
      // The last unit's padding may lie below seam rows from units without
      // output rows.
      const std::int64_t bottom = std::max<std::int64_t>(old_bottom, a + f->bottom_seam_height);
      p->substrate_top = static_cast<std::uint32_t>(top);
      p->substrate_height = static_cast<std::uint32_t>(top + p->height + bottom);
    }
    // Every unit keeps the producer at the same addresses, so units without
    // rows of this function take the same margins as those with rows.
    // The top margin is the largest any unit needs: a later unit's top seam
    // may be taller than unit 0's margin.
    std::uint32_t top = 0;
    std::uint32_t below_top = 0;
    for (std::uint32_t j = 0; j < units.count(); ++j) {
      const ddr::FuncHeader* producer = units.Function(j, units.Function(0, i)->input);
      top = std::max(top, producer->substrate_top);
      below_top = std::max(below_top, producer->substrate_height - producer->substrate_top);
    }
    for (std::uint32_t j = 0; j < units.count(); ++j) {
      ddr::FuncHeader* producer = units.Function(j, units.Function(0, i)->input);
      producer->substrate_top = top;
      producer->substrate_height = top + below_top;
    }
  }
}

}  // namespace qb5590

void KOVA_QB5590_Loader::ComputeSeams() {
  qb5590::ComputeSeams(*units, largest_kernel_height, largest_stride_height);
}

}  // namespace kova
