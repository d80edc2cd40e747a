/*
 * Connects each layer to its sources, sizes and places its outputs, and writes its dump files.
 * Link walks the record's inputs, which must name earlier layers, so layers are linked in record
 * order. Virtual Concats and pass-through producers are flattened: their already linked sources
 * become the consumer's own, tagged with the layer they came through. A producer's n_consumers is
 * counted by the layers that read it directly or after flattening. Network results get arena
 * blocks at build time; other outputs only record a size for the pool.
 */
#include "base_func.h"

#include <filesystem>
#include <fstream>

#include "kova/qb3340/block_kinds.h"
#include "plane_layout.h"

namespace kova::emulator {

bool C_BaseFunc::AddSource(const Source& source, C_BaseFunc* producer, bool counts) {
  // A full source list fails the add, and with it the link.
  if (sources.size() >= qb3340::kMaxBlockSources) return false;
  sources.push_back(source);
  // Only non-virtual layers count, so a virtual Concat's producers are counted by whoever flattens
  // it.
  if (counts && producer != nullptr) ++producer->n_consumers;
  return true;
}

void C_BaseFunc::ProcessConcat(std::span<C_BaseFunc* const> funcs, int c) {
  const bool counts = !IsVirtualConcat();
  for (const Source& source : funcs[c]->sources) {
    // A pass-through layer may read the network input, which no layer owns.
    C_BaseFunc* producer = source.index < 0 ? nullptr : funcs[source.index];
    // src is reset to null for binding later, and via records layer c so LastSourceGroup can find
    // the group.
    if (!AddSource(Source{nullptr, source.channels, source.index, c}, producer, counts)) {
      // The failure is kept rather than returned so channels still sum; Link checks link_failed_
      // after each input.
      link_failed_ = true;
    }
    channels += source.channels;
  }
}

bool C_BaseFunc::Link(std::span<C_BaseFunc* const> funcs, int i, const qb3340::S_FuncHeader& record,
                      int channel_count) {
  sources.clear();
  channels = 0;
  link_failed_ = false;
  if (record.n_inputs < 0 || record.n_inputs > 32) return false;
  for (int k = 0; k < record.n_inputs; ++k) {
    const int j = record.inputs[k];
    // Only earlier layers may be inputs, which rules out cycles.
    if (j < 0 || j >= i) return false;
    const C_BaseFunc& producer = *funcs[j];
    if (producer.IsVirtualConcat() ||
        qb3340::ReadsSourcesBehind(static_cast<std::int32_t>(type),
                                   static_cast<std::int32_t>(producer.type))) {
      ProcessConcat(funcs, j);
    } else if (!AddSource(Source{nullptr, producer.channels, j, 0}, funcs[j], !IsVirtualConcat())) {
      return false;
    }
    if (link_failed_) return false;
  }
  n_src_linked = static_cast<int>(sources.size());
  // For example, inputs of 16 and 32 channels give 48 unless the record's count overrides them.
  if (channel_count != 0) channels = channel_count;
  return true;
}

void C_BaseFunc::SetImage(int in_channels) {
  // src stays null until the runner binds the input address on each pass.
  sources.assign(1, Source{nullptr, in_channels, -1, 0});
}

bool C_BaseFunc::PlaceBlock(std::uint64_t floats, float*& block, std::uint32_t& pool_floats,
                            std::uint64_t& capacity) {
  // capacity is set even for pool outputs.
  capacity = qb3340::TakenFloats(floats);
  // The pool lies inside the arena: a block larger than the arena never fits.
  if (floats > context.allocator->limit) return false;
  // block is left untouched; the pool hands out the block on each pass.
  if (!is_output) {
    pool_floats = static_cast<std::uint32_t>(floats);
    return true;
  }
  block = context.allocator->Alloc(capacity);
  // A pool size of 0 marks the output as living in the arena.
  pool_floats = 0;
  return block != nullptr;
}

bool C_BaseFunc::PlaceOutput(const qb3340::BlockOutput& output) {
  if (!PlaceBlock(output.floats(), out, out_size, out_capacity)) return false;
  if (output.state_floats == 0) return true;
  // Both states share state_size and state_capacity, so they are always the same size.
  return PlaceBlock(output.state_floats, out2, state_size, state_capacity) &&
         PlaceBlock(output.state_floats, out3, state_size, state_capacity);
}

const float* C_BaseFunc::ChannelPlane(std::size_t first, int c, std::uint64_t plane_floats) const {
  // For example, with sources of 3 and 5 channels and c = 4, the first source is skipped, c
  // becomes 1, and the result is the second source plus one plane; a c beyond the total gives
  // null.
  for (std::size_t s = first; s < sources.size(); ++s) {
    if (c < sources[s].channels)
      return sources[s].src + static_cast<std::uint64_t>(c) * plane_floats;
    c -= sources[s].channels;
  }
  return nullptr;
}

std::size_t C_BaseFunc::LastSourceGroup() const {
  if (sources.empty()) return 0;
  std::size_t first = sources.size() - 1;
  const int via = sources[first].via;
  // A directly linked last source forms a group of its own; otherwise the walk goes back over
  // neighbours reached through the same layer.
  if (via == 0) return first;
  while (first > 0 && sources[first - 1].via == via) --first;
  return first;
}

int C_BaseFunc::SourceChannels(std::size_t first) const {
  int total = 0;
  for (std::size_t s = first; s < sources.size(); ++s) total += sources[s].channels;
  return total;
}

namespace {

std::string JoinPath(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

std::string Stem(const char* prefix, std::uint32_t id, const char* suffix, int w, int h, int c) {
  return std::string(prefix) + std::to_string(id) + suffix + "_w" + std::to_string(w) + "_h" +
         std::to_string(h) + "_c" + std::to_string(c);
}

void WriteRows(std::ostream& bin, std::ostream* text, const float* plane, int width, int height) {
  // Rows lie Even(width) floats apart, but only width floats per row are written, so the padding
  // never reaches the file.
  const std::uint64_t row = Even(static_cast<std::uint64_t>(width));
  for (int y = 0; y < height; ++y) {
    const float* values = plane + y * row;
    bin.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(width) * 4);
    // Only output dumps get a text file, with one value per line.
    if (text == nullptr) continue;
    for (int x = 0; x < width; ++x) *text << values[x] << "\n";
  }
}

}  // namespace

// An empty folder names no place: nothing is written (it would otherwise be
// the working directory).
void C_BaseFunc::DumpInput(const std::string& dir) const {
  const DumpShape shape = Dump();
  if (shape.suffix == nullptr || dir.empty()) return;
  std::ofstream bin(JoinPath(dir, Stem("input_id", id, shape.suffix, shape.width, shape.height,
                                       shape.input_channels) +
                                      ".bin"),
                    std::ios::binary);
  if (!bin) return;
  const std::uint64_t plane = ChannelStride(shape.width, shape.height);
  for (const Source& source : sources) {
    // Unbound sources are skipped, so the file holds only the channels of bound sources.
    if (source.src == nullptr) continue;
    for (int c = 0; c < source.channels; ++c) {
      WriteRows(bin, nullptr, source.src + c * plane, shape.width, shape.height);
    }
  }
}

void C_BaseFunc::DumpOutput(const std::string& dir) const {
  const DumpShape shape = Dump();
  if (shape.suffix == nullptr || out == nullptr || dir.empty()) return;
  const std::string stem = JoinPath(
      dir, Stem("out_id", id, shape.suffix, shape.out_width, shape.out_height, shape.out_channels));
  std::ofstream bin(stem + ".bin", std::ios::binary | std::ios::trunc);
  if (!bin) return;
  std::ofstream text(stem + ".txt", std::ios::trunc);
  // By this point the .bin file has already been created, and it is left empty.
  if (!text) return;
  const std::uint64_t plane = ChannelStride(shape.out_width, shape.out_height);
  for (int c = 0; c < shape.out_channels; ++c) {
    WriteRows(bin, &text, out + c * plane, shape.out_width, shape.out_height);
  }
}

}  // namespace kova::emulator
