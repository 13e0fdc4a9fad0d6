// Fuzzes the formatter's dispatch on random images: byte 0 picks the log
// type, byte 1 the subtype, byte 2 the SRC flag; the rest is the image.
// Nothing may crash or read past the image. An image makes at most two files
// per section it really holds, and a section's header has a non-zero byte
// (a known type, or a length): so no more than two files per non-zero byte,
// and none at all from zeros. The output folder holds exactly the files
// listed as produced: nothing half-written is left beside them. Everything
// is removed after each run.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "FuzzFiles.h"
#include "decoding/TovFormatLog.h"

namespace {
const char kSystem[] =
    "#define ET_ERROR 0x01\n#define EST_POSTED 0x01\n#define ET_XY 0x02\n#define EST_MOVE 0x01\n"
    "#define ET_MESSAGE 0x0A\n#define EST_SENT 0x01\n#define ET_SRC_MESSAGE 0x20\n"
    "#define EST_SRC_SENT 0x01\n//^ET_SRC_MESSAGE = \"msg.h\"\n#define MT_RESPONSE 0x0002\n"
    "#define TID_SCSI 0x02\n#define NODE_OPC_START 0x20\n#define NODE_OPC_END 0x2E\n";
const char kHec[] = "#define HEC_HECQ_CAL 0x3810 // Calibration required\n";
const char kTable[] = "STBL=%AXIS\nSTR=\"X\"\nVAL=01\nETBL\nEVNT=02\nEVSB=FF\nEVAL=03,ge,0x80\n"
                      "STR3=\"%AXIS %2HEX[04] %4DEC %MSGT %WEBL\",0,1,2,3,4\nSTR4=\"a\\nb %1DEC\",2.7\n";
const char kMsg[] = "#define M1 1\ntypedef struct /* STRUCT_TAG_ID: M1 */\n{\nUINT32 a;\nUINT16 b;\n} M1_T;\n";
const uint8_t kTypes[] = {1, 2, 3, 4, 5, 9, 21, 22, 23, 24, 25, 32, 241, 7};

const std::string& Folder() { return fuzzfiles::Folder("format-log"); }
using fuzzfiles::WriteFile;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    WriteFile(Folder() + "/system.h", kSystem, sizeof kSystem - 1);
    WriteFile(Folder() + "/hecq.h", kHec, sizeof kHec - 1);
    WriteFile(Folder() + "/events.txt", kTable, sizeof kTable - 1);
    WriteFile(Folder() + "/msg.h", kMsg, sizeof kMsg - 1);
    return true;
  }();
  (void)ready;
  if (size < 3) return 0;
  TovFormatRequest req;
  req.logType = kTypes[data[0] % sizeof kTypes];
  req.subtype = static_cast<uint8_t>(data[1] % 6);
  req.srcFlag = data[2] & 1;
  req.inputPath = Folder() + "/image.bin";
  req.outputPath = Folder() + "/out/Lib.bin";
  req.systemPath = Folder() + "/system.h";
  req.hecPath = Folder() + "/hecq.h";
  req.eventTablePath = Folder() + "/events.txt";
  WriteFile(req.inputPath, data + 3, size - 3);
  static const int made = mkdir((Folder() + "/out").c_str(), 0700);
  (void)made;
  CTovFormatLog log(req);
  log.Run([](uint32_t, uint32_t) { return 0; });
  const std::vector<uint8_t> result = log.BuildResult(0);
  if (result.size() < 49) std::abort();
  const size_t nonZero = static_cast<size_t>(std::count_if(data + 3, data + size, [](uint8_t b) { return b != 0; }));
  if (log.ProducedNames().size() > 2 + 2 * nonZero) std::abort();
  const std::set<std::string> produced(log.ProducedNames().begin(), log.ProducedNames().end());
  size_t onDisk = 0;
  for (const auto& e : std::filesystem::directory_iterator(Folder() + "/out")) {
    if (produced.count(e.path().string()) == 0) std::abort();
    ++onDisk;
  }
  if (onDisk != produced.size()) std::abort();
  for (const auto& name : produced) std::remove(name.c_str());
  // The request record must read back as it was built.
  const std::vector<uint8_t> rec = tovformat::BuildFormatRequest(req);
  TovFormatRequest back;
  if (tovformat::ParseFormatRequest(rec.data(), rec.size(), back) != 0 || back.outputPath != req.outputPath)
    std::abort();
  return 0;
}
