#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "decoders.h"

namespace kova::imaging {
namespace {

// stb_image reads past the end of its input as zeros and decodes on. Reading
// through callbacks shows whether it asked for bytes the file does not have:
// a picture whose data ends early.
struct CountedInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
  bool ran_out;
};

int ReadInput(void* user, char* buffer, int count) {
  auto* input = static_cast<CountedInput*>(user);
  if (input->position >= input->size) {
    input->ran_out = true;
    return 0;
  }
  const std::size_t taken =
      std::min(input->size - input->position, static_cast<std::size_t>(std::max(count, 0)));
  std::memcpy(buffer, input->data + input->position, taken);
  input->position += taken;
  return static_cast<int>(taken);
}

// Skipping past the end is not running out: a BMP's last row may lack its
// padding. Reading there afterwards is.
void SkipInput(void* user, int count) {
  auto* input = static_cast<CountedInput*>(user);
  if (count < 0)
    input->position -= std::min(input->position, static_cast<std::size_t>(-(long{count})));
  else
    input->position = std::min(input->position + static_cast<std::size_t>(count), input->size);
}

int InputAtEnd(void* user) {
  const auto* input = static_cast<CountedInput*>(user);
  return input->position >= input->size;
}

bool DeclaredSizeFitsFile(const std::uint8_t* data, std::size_t size) {
  return BmpFitsFile(data, size) && GifFitsFile(data, size) && PngFitsFile(data, size) &&
         JpegScansHoldTheirBlocks(data, size);
}

void MakeOpaque(Bitmap& bitmap) {
  for (std::size_t alpha = 3; alpha < bitmap.pixels.size(); alpha += kBytesPerPixel)
    bitmap.pixels[alpha] = 255;
}

}  // namespace

std::optional<Bitmap> DecodeWithStb(const std::uint8_t* data, std::size_t size) {
  if (size > INT_MAX || HasOversizedJpegHuffmanTable(data, size) ||
      !JpegScansUseDefinedHuffmanTables(data, size) || !DeclaredSizeFitsFile(data, size))
    return std::nullopt;
  const int length = static_cast<int>(size);
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) return std::nullopt;
  if (!IsAllowedSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
    return std::nullopt;

  CountedInput input{data, size, 0, false};
  const stbi_io_callbacks callbacks{&ReadInput, &SkipInput, &InputAtEnd};
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> decoded(
      stbi_load_from_callbacks(&callbacks, &input, &width, &height, &channels, kBytesPerPixel),
      &stbi_image_free);
  if (!decoded || input.ran_out) return std::nullopt;
  auto bitmap = NewBitmap(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!bitmap) return std::nullopt;
  std::memcpy(bitmap->pixels.data(), decoded.get(), bitmap->pixels.size());
  if (IsBmpWithoutAlpha(data, size)) MakeOpaque(*bitmap);
  return bitmap;
}

}  // namespace kova::imaging
