#include "decode_picture.h"

#include <QFile>
#include <QImageReader>

#include <filesystem>

namespace kova::gui {
namespace {

// The file as a reader takes it, noting whether the reader asked for bytes
// the file does not have.
class WatchedFile : public QFile {
 public:
  using QFile::QFile;

  // Finding the format and the size may read to the end; only decoding counts.
  void startWatching() { askedAtEnd_ = cameShort_ = false; }
  bool askedAtEnd() const { return askedAtEnd_; }
  bool cameShort() const { return cameShort_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 read = QFile::readData(data, maxSize);
    if (maxSize > 0 && read <= 0)
      askedAtEnd_ = true;
    else if (read < maxSize)
      cameShort_ = true;
    return read;
  }

 private:
  bool askedAtEnd_ = false;
  bool cameShort_ = false;
};

std::string sizeText(QSize size) {
  return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

}  // namespace

bool isWithinPictureLimits(QSize size) {
  return size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide &&
         std::uint64_t(size.width()) * std::uint64_t(size.height()) <= kMaxPicturePixels;
}

DecodedPicture decodePicture(const std::string& path) {
  // Only a regular file: opening a FIFO or a device would block until someone
  // writes to it, and the window with it.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {{}, "it is not a regular file"};
  WatchedFile file(QString::fromStdString(path));
  // Unbuffered, so that the reader's own requests reach readData.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return {{}, file.errorString().toStdString()};
  QImageReader reader(&file);
  const std::string format = reader.format().toUpper().toStdString();
  const QSize declared = reader.size();
  if (declared.isValid() && !isWithinPictureLimits(declared))
    return {{},
            "its header declares a " + format + " picture of " + sizeText(declared) +
                " pixels, more than the " + std::to_string(kMaxPicturePixels) + " (and " +
                std::to_string(kMaxPictureSide) + " a side) the GUI decodes"};
  file.startWatching();
  QImage image = reader.read();
  if (image.isNull()) return {{}, reader.errorString().toStdString()};
  // Qt's BMP reader reads whole rows and stops without a word at a short one;
  // the other readers ask again at the end of the file.
  if (file.askedAtEnd() || (format == "BMP" && file.cameShort()))
    return {{}, "its " + format + " data ends before the picture does"};
  return {image, {}};
}

}  // namespace kova::gui
