#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "decoders.h"

namespace kova::imaging {
namespace {

// libtiff reads through these callbacks from the caller's buffer.
struct MemoryFile {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (count < 0 || file->position >= file->size) return 0;
  const std::size_t available = file->size - file->position;
  const std::size_t taken = std::min(available, static_cast<std::size_t>(count));
  std::memcpy(buffer, file->data + file->position, taken);
  file->position += taken;
  return static_cast<tmsize_t>(taken);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->size;
  const std::uint64_t target = base + offset;
  if (target < base) return static_cast<toff_t>(-1);
  // Positions past the end are allowed (reads there return nothing), as for a file.
  file->position = static_cast<std::size_t>(std::min<std::uint64_t>(target, SIZE_MAX));
  return target;
}

int CloseMemory(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
int NoMapping(thandle_t, void**, toff_t*) { return 0; }
void NoUnmapping(thandle_t, void*, toff_t) {}

// libtiff would print its complaints on standard error; a failed decode is
// reported by the result alone.
int Silence(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// What libtiff may allocate in one piece: the largest allowed bitmap.
constexpr tmsize_t kMaxSingleAllocation = static_cast<tmsize_t>(kMaxPixels * kBytesPerPixel);

using TiffPointer = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

TiffPointer OpenMemory(MemoryFile& file) {
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                          &TIFFOpenOptionsFree);
  if (!options) return TiffPointer(nullptr, &TIFFClose);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &Silence, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &Silence, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
  // "m": no memory mapping, so the callbacks above are the only way in.
  return TiffPointer(TIFFClientOpenExt("picture", "rm", &file, &ReadMemory, &RefuseWrite,
                                       &SeekMemory, &CloseMemory, &SizeOfMemory, &NoMapping,
                                       &NoUnmapping, options.get()),
                     &TIFFClose);
}

}  // namespace

bool LooksLikeTiff(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kLittleEndian[] = {'I', 'I', 42, 0};
  static constexpr std::uint8_t kBigEndian[] = {'M', 'M', 0, 42};
  return size >= 4 &&
         (std::memcmp(data, kLittleEndian, 4) == 0 || std::memcmp(data, kBigEndian, 4) == 0);
}

std::optional<Bitmap> DecodeTiff(const std::uint8_t* data, std::size_t size) {
  MemoryFile file{data, size, 0};
  TiffPointer tiff = OpenMemory(file);
  if (!tiff) return std::nullopt;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || !IsAllowedSize(width, height))
    return std::nullopt;

  auto bitmap = NewBitmap(width, height);
  if (!bitmap) return std::nullopt;
  // Packed ABGR words, which in memory on this little-endian host are the
  // bytes R, G, B, A: the bitmap's own order. A damaged strip fails the decode.
  static_assert(std::endian::native == std::endian::little);
  auto* raster = reinterpret_cast<std::uint32_t*>(bitmap->pixels.data());
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 1))
    return std::nullopt;
  return bitmap;
}

}  // namespace kova::imaging
