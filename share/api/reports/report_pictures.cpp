/*
 * Stores pictures and picture lists in a stream and reads them back, the kind byte deciding how
 * the end of the data is found. Bitmaps are measured by their own header, while the other kinds go
 * through the counted helpers. Writer and reader must keep the same field order, since nothing in
 * the stream marks the fields. Both readers fill a local value and move it out last, so an
 * exception leaves the caller's picture or list as it was.
 */
#include "taskmodel/reports/report_pictures.h"

#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

namespace {

// Bitmap file header: "BM", then the file's size at offset 2.
constexpr int kBitmapHeaderSize = 14;
constexpr int kBitmapSizeOffset = 2;
// Name, value, kind and the shortest data.
constexpr int kMinPictureBytes = 1 + 4 + 1 + 4;

const char *const kBadPictureText = "图片数据已损坏";

std::string ReadCountedPictureBytes(rtl::TStream &stream) {
  const std::int32_t length = ReadStreamInt(stream);
  CheckStreamCount(stream, length, 1);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  stream.ReadBuffer(bytes.data(), length);
  return bytes;
}

void WriteCountedPictureBytes(rtl::TStream &stream, const std::string &bytes) {
  WriteStreamInt(stream, static_cast<std::int32_t>(bytes.size()));
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string ReadBitmapImage(rtl::TStream &stream) {
  std::string image(kBitmapHeaderSize, '\0');
  stream.ReadBuffer(image.data(), kBitmapHeaderSize);
  const std::uint32_t size =
      rtl::GetLE32(reinterpret_cast<const unsigned char *>(image.data()) + kBitmapSizeOffset);
  // The size counts the header too: 1014 means 1000 bytes must still follow. Sizes below 14 are
  // refused before the subtraction, which is unsigned and would otherwise wrap to a huge number.
  if (image[0] != 'B' || image[1] != 'M' || size < static_cast<std::uint32_t>(kBitmapHeaderSize) ||
      size - kBitmapHeaderSize > static_cast<std::uint64_t>(stream.Size() - stream.Position()))
    throw rtl::EReadError(kBadPictureText);
  // Growing the string keeps the 14 header bytes already read, and the rest is read in behind
  // them.
  image.resize(size);
  stream.ReadBuffer(image.data() + kBitmapHeaderSize, size - kBitmapHeaderSize);
  return image;
}

} // namespace

void WritePicture(rtl::TStream &stream, const TRPpicture &picture) {
  WriteStreamString(stream, picture.Name);
  WriteStreamInt(stream, picture.Value);
  WriteStreamByte(stream, picture.Kind);
  // No length is written here, so the size inside the bitmap's header must match Data.size(); the
  // reader has nothing else to go by.
  if (picture.Kind == pkBitmap) {
    stream.WriteBuffer(picture.Data.data(), static_cast<std::int64_t>(picture.Data.size()));
    return;
  }
  WriteCountedPictureBytes(stream, picture.Data);
  if (picture.Kind == pkIcon)
    WriteStreamInt(stream, static_cast<std::int32_t>(picture.Data.size()));
}

void ReadPicture(rtl::TStream &stream, TRPpicture &picture) {
  TRPpicture read;
  read.Name = ReadStreamString(stream);
  read.Value = ReadStreamInt(stream);
  read.Kind = ReadStreamByte(stream);
  switch (read.Kind) {
  case pkBitmap:
    read.Data = ReadBitmapImage(stream);
    break;
  case pkIcon:
    read.Data = ReadCountedPictureBytes(stream);
    ReadStreamInt(stream); // the length again
    break;
  case pkMetafile:
  case pkJpeg:
    read.Data = ReadCountedPictureBytes(stream);
    break;
  default:
    // Nothing tells how long a picture of another kind is.
    throw rtl::EReadError(kBadPictureText);
  }
  picture = std::move(read);
}

void WritePictureList(rtl::TStream &stream, const std::vector<TRPpicture> &pictures) {
  WriteStreamInt(stream, static_cast<std::int32_t>(pictures.size()));
  for (const TRPpicture &picture : pictures)
    WritePicture(stream, picture);
}

void ReadPictureList(rtl::TStream &stream, std::vector<TRPpicture> &pictures) {
  const std::int32_t count = ReadStreamInt(stream);
  // The count is weighed at 10 bytes a picture, so 5 pictures ask for at least 50 bytes before the
  // vector is made.
  CheckStreamCount(stream, count, kMinPictureBytes);
  std::vector<TRPpicture> read(static_cast<std::size_t>(count));
  for (TRPpicture &picture : read)
    ReadPicture(stream, picture);
  pictures = std::move(read);
}

} // namespace taskmodel
