// The library's NVRAM image, filled so that it agrees with the configuration:
// frames, columns and elements, I/O stations, calibration, world-wide node
// name, gripper type.
#include <algorithm>

#include "sim/Model.h"

namespace q470sim {

namespace {

// Offsets inside the NVRAM image.
constexpr uint32_t kHandToEye = 0x70;          // X at 0x70, Y at 0x74, 32 bits each
constexpr uint32_t kWwnn = 0x8D;               // 8 bytes
constexpr uint32_t kFrameStorage = 0x2000;     // frame k at + 517 k
constexpr uint32_t kFrameStorageSize = 517;
constexpr uint32_t kColumnRecords = 31;        // eighteen 27-byte column records from here
constexpr uint32_t kColumnRecordSize = 27;
constexpr uint32_t kCalibration = 0x5500;      // 17 blocks of 1216 bytes
constexpr uint32_t kCalibrationBlock = 1216;
constexpr uint32_t kIoStation = 0xF500;        // 11-byte record
constexpr uint32_t kLibraryConfig = 0xF700;    // byte 0: frame count
constexpr uint32_t kGripperType = 0xF71A;      // two bytes, one per gripper
constexpr uint32_t kVolserRanges = 0x14000;    // range k at + 18 k
constexpr uint32_t kFourDoor = 0x1B000;        // frame k at + 26 k

void Put16(Bytes& img, uint32_t off, uint16_t v) {
  if (off + 2 <= img.size()) PutBe16(&img[off], v);
}
void Put32(Bytes& img, uint32_t off, uint32_t v) {
  if (off + 4 <= img.size()) PutBe32(&img[off], v);
}
void Put8(Bytes& img, uint32_t off, uint8_t v) {
  if (off < img.size()) img[off] = v;
}

}  // namespace

Bytes BuildNvramImage(const LibraryConfig& cfg, const std::map<uint16_t, Element>& elements,
                      const std::vector<std::vector<uint16_t>>& column_first) {
  Bytes img(std::max<uint32_t>(cfg.nvram_size, 0x20000), 0);

  Put32(img, kHandToEye, static_cast<uint32_t>(cfg.hand_to_eye_x));
  Put32(img, kHandToEye + 4, static_cast<uint32_t>(cfg.hand_to_eye_y));
  for (int i = 0; i < 8; ++i) Put8(img, kWwnn + i, static_cast<uint8_t>(cfg.wwnn >> (56 - 8 * i)));

  // Frame storage array and calibration blocks.
  const int frames = static_cast<int>(std::min<size_t>(cfg.frames.size(), 16));
  for (int k = 1; k <= frames; ++k) {
    const FrameConfig& f = cfg.frames[k - 1];
    const uint32_t base = kFrameStorage + kFrameStorageSize * static_cast<uint32_t>(k);
    Put8(img, base + 0, 1);
    Put8(img, base + 1, f.media == kMediaVex ? 3 : 1);
    Put8(img, base + 2, 2);  // power supplies
    const auto& firsts = column_first[k - 1];
    for (size_t c = 0; c < firsts.size() && c < 18; ++c) {
      const uint32_t rec = base + kColumnRecords + kColumnRecordSize * static_cast<uint32_t>(c);
      const uint16_t first = firsts[c];
      const uint16_t last = static_cast<uint16_t>(first + f.rows - 1);
      Put16(img, rec + 0, first);
      Put16(img, rec + 2, last);
      Put8(img, rec + 4, 1);  // logical library
      Put8(img, rec + 5, 1);  // installed
      // Two segments (upper and lower half of the column), both present.
      const uint16_t mid = static_cast<uint16_t>(first + f.rows / 2);
      Put16(img, rec + 6, first);
      Put16(img, rec + 8, static_cast<uint16_t>(mid - 1));
      Put8(img, rec + 10, 1);
      Put16(img, rec + 11, mid);
      Put16(img, rec + 13, last);
      Put8(img, rec + 15, 1);
      Put8(img, rec + 26, 1);  // array count
    }
    const uint32_t block = kCalibration + kCalibrationBlock * static_cast<uint32_t>(k);
    const uint32_t x = 40000 + 12700 * static_cast<uint32_t>(k - 1);
    Put32(img, block + 68, x);
    Put32(img, block + 196, x + static_cast<uint32_t>(cfg.calibration_delta));
  }

  // I/O station of frame 1: type, upper media and range, lower media and range.
  uint16_t io_first[2] = {0, 0}, io_last[2] = {0, 0};
  for (const auto& [ea, e] : elements) {
    if (e.kind != Element::kIo || e.frame != 1) continue;
    const int part = e.row > 10 ? 1 : 0;
    if (!io_first[part]) io_first[part] = ea;
    io_last[part] = ea;
  }
  const uint8_t type = cfg.io_station == "large" ? 2 : cfg.io_station == "small" ? 1 : 0;
  Put8(img, kIoStation + 0, type);
  if (type >= 1) {
    Put8(img, kIoStation + 1, cfg.io_media);
    Put16(img, kIoStation + 2, io_first[0]);
    Put16(img, kIoStation + 4, io_last[0]);
  }
  if (type == 2) {
    Put8(img, kIoStation + 6, cfg.io_media);
    Put16(img, kIoStation + 7, io_first[1]);
    Put16(img, kIoStation + 9, io_last[1]);
  }

  // Four-door stations of frames 2 and up: four sections of five slots.
  for (int k = 2; k <= frames; ++k) {
    if (!cfg.frames[k - 1].four_door) continue;
    const uint32_t rec = kFourDoor + 26 * static_cast<uint32_t>(k);
    Put8(img, rec, 1);
    for (int s = 0; s < 4; ++s) {
      uint16_t first = 0, last = 0;
      for (const auto& [ea, e] : elements)
        if (e.kind == Element::kIo && e.frame == k && e.column == s + 1) {
          if (!first) first = ea;
          last = ea;
        }
      const uint32_t sec = rec + 6 + 5 * static_cast<uint32_t>(s);
      Put8(img, sec, cfg.frames[k - 1].media);
      Put16(img, sec + 1, first);
      Put16(img, sec + 3, last);
    }
  }

  // Library configuration: the frame count, and the gripper types.
  Put8(img, kLibraryConfig, static_cast<uint8_t>(frames));
  Put8(img, kGripperType, cfg.gripper_type);
  Put8(img, kGripperType + 1, cfg.gripper_type);

  // One cartridge assignment policy: the whole LTO range to logical library 1.
  const uint32_t r1 = kVolserRanges + 18;
  PutText(&img[r1], 8, "A00000L5");
  PutText(&img[r1 + 8], 8, "A99999L9");
  Put8(img, r1 + 16, 1);
  Put8(img, r1 + 17, kMediaLto);
  return img;
}

}  // namespace q470sim
