// Checking a code image before it is loaded: the header chain of a library
// image (its signature header names the code version) and the type of a
// drive image (from tags and ids at fixed offsets). Nothing here talks to
// the library; the files are only read.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

/// What looking into an image file found.
enum class ImageVerdict {
  Found,        ///< a library signature header, or a known drive image type
  NoSignature,  ///< nothing recognised: "Could not find valid code signature in\n<path>"
  FileError,    ///< the file could not be opened or read (platform error kept)
};

/// The header-chain walk of a library image: 28-byte headers, bytes 4-7 the
/// version (four characters), 8-11 the block length (big-endian; the next
/// header is that many bytes further on), 12-15 the marker (0xF549CDA8 read
/// little-endian marks the signature header). A header cut short by the end
/// of the file, or a block length of 0, ends the walk without a signature.
/// Offsets are 64-bit: the walk ends at the end of the file and never wraps.
struct LibraryImageCheck {
  ImageVerdict verdict = ImageVerdict::NoSignature;
  std::string version;     ///< the signature header's four characters
  uint32_t osError = 0;    ///< platform error of a failed open or read
};
LibraryImageCheck CheckLibraryImage(const QString& path);

/// The drive image types: the type byte (its high half goes into the
/// position byte of the download) and the name the event list uses.
struct DriveImageType {
  uint8_t type;
  const char* name;
};
/// Identification of a drive image, tested in a fixed order: the tag at
/// 0x8038 ("er", "cf"), then the tag at 0x20062 with the id at 24 (ASCII, and
/// EBCDIC where the type allows it), ids alone, the tag at 0x40062, the
/// "LTO5"/"LTO6"/"LTO7" marks, and the last ids. A probe beyond the end of a
/// small image is no match and the tests go on.
struct DriveImageCheck {
  ImageVerdict verdict = ImageVerdict::NoSignature;
  DriveImageType image{0, ""};
  uint32_t osError = 0;
};
DriveImageCheck IdentifyDriveImage(const QString& path);

/// The box text for an image file that could not be opened or read.
QString ImageFileErrorText(const QString& path, uint32_t osError);
/// "Could not find valid code signature in\n<path>".
QString NoSignatureText(const QString& path);
