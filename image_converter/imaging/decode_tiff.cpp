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

// The most decoded bytes one stored byte can give, by compression: LZW codes
// of at least 9 bits stand for at most 4096 bytes, deflate codes 258 bytes in
// two bits, PackBits 128 bytes in two, JPEG a block of 64 samples of up to
// 16 bits in two bits. Fax codes a row in as little as one bit, and the
// compressions not named here are bounded as loosely.
std::uint64_t MostDecodedBytesPerByte(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 512;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    case COMPRESSION_LZW: return 4096 * 8 / 9 + 1;
    default: return std::uint64_t{1} << 16;
  }
}

// Whether the strips or tiles the directory declares hold enough bytes, within
// the file, for the picture it declares. libtiff reads them only while
// decoding, into a bitmap the size of the picture.
bool StoredDataFitsPicture(TIFF* tiff, std::size_t file_size, std::uint32_t height) {
  const bool tiled = TIFFIsTiled(tiff) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint64_t* offsets = nullptr;
  std::uint64_t* byte_counts = nullptr;
  if (pieces == 0 ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &byte_counts) ||
      offsets == nullptr || byte_counts == nullptr)
    return false;
  std::uint64_t stored = 0;
  for (std::uint32_t i = 0; i < pieces; ++i)
    if (offsets[i] < file_size)
      stored += std::min<std::uint64_t>(byte_counts[i], file_size - offsets[i]);
  // Pieces of a real file do not share bytes, so together they hold at most
  // the file.
  stored = std::min<std::uint64_t>(stored, file_size);

  std::uint16_t planar_configuration = PLANARCONFIG_CONTIG;
  std::uint16_t samples_per_pixel = 1;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar_configuration);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples_per_pixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  // Tiles are stored whole; strips hold the picture's rows and no more.
  const std::uint64_t planes =
      planar_configuration == PLANARCONFIG_SEPARATE ? samples_per_pixel : 1;
  const std::uint64_t decoded =
      tiled ? static_cast<std::uint64_t>(TIFFTileSize64(tiff)) * pieces
            : static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) * height * planes;
  return decoded != 0 && decoded <= MostDecodedBytesPerByte(compression) * stored;
}

TiffPointer OpenMemory(MemoryFile& file) {
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           &TIFFOpenOptionsFree);
  if (!options) return TiffPointer(nullptr, &TIFFClose);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &Silence, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &Silence, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
  // "m": no memory mapping, so the callbacks above are the only way in.
  return TiffPointer(
      TIFFClientOpenExt("picture", "rm", &file, &ReadMemory, &RefuseWrite, &SeekMemory,
                        &CloseMemory, &SizeOfMemory, &NoMapping, &NoUnmapping, options.get()),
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
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || !IsAllowedSize(width, height) ||
      !StoredDataFitsPicture(tiff.get(), size, height))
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
