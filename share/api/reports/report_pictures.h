// The picture list of a report file: the named pictures that picture cells
// show.
//
// Form of one picture (numbers little-endian): name (bytes and NUL), a
// 4-byte value kept as read, a kind byte (0 bitmap, 1 icon, 2 metafile,
// 3 JPEG), then the data: for a bitmap its whole file image, whose header
// says how long it is; for the others an int32 length and the bytes, an
// icon repeating the length after them. The list is an int32 count and the
// pictures. Pictures are kept as stored bytes; drawing them is the sheet's.
// Counts and lengths are checked against the bytes left before anything is
// made; a damaged picture raises rtl::EReadError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"

namespace taskmodel {

inline constexpr std::uint8_t pkBitmap = 0;
inline constexpr std::uint8_t pkIcon = 1;
inline constexpr std::uint8_t pkMetafile = 2;
inline constexpr std::uint8_t pkJpeg = 3;

struct TRPpicture {
  std::string Name;
  std::int32_t Value = 0;
  std::uint8_t Kind = pkBitmap;
  // The picture's bytes as stored (for a bitmap the whole file image).
  std::string Data;
  bool operator==(const TRPpicture &) const = default;
};

void WritePicture(rtl::TStream &stream, const TRPpicture &picture);
void ReadPicture(rtl::TStream &stream, TRPpicture &picture);
void WritePictureList(rtl::TStream &stream, const std::vector<TRPpicture> &pictures);
// Replaces the list.
void ReadPictureList(rtl::TStream &stream, std::vector<TRPpicture> &pictures);

} // namespace taskmodel
