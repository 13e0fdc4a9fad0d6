// Fuzzes the event-table reader and the template renderer: the input is one
// local event record (16 bytes), one SRC event record (22 bytes) and then
// the event table text. Both records are formatted with the table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "decoding/TovEventTable.h"
#include "decoding/TovFormatLog.h"

namespace {
// The system header, written once per process. msg.h, written beside it, is the file its
// ET_SRC_MESSAGE line names.
const char kSystem[] =
    "#define ET_ERROR 0x01\n#define EST_POSTED 0x01\n#define ET_XY 0x02\n#define EST_MOVE 0x01\n"
    "#define ET_PICKER 0x03\n#define EST_PICK 0x01\n#define ET_USER 0x04\n#define EST_LOGIN 0x01\n"
    "#define ET_SYSTEM 0x07\n#define EST_CARD_INFO 0x01\n#define EST_CARD_INFO2 0x02\n"
    "#define ET_KDM 0x08\n#define EST_DISPLAY_MENU 0x01\n#define EST_KDM_DISPLAY_SCREEN 0x02\n"
    "#define ET_DRV_422 0x09\n#define EST_CMD 0x01\n#define ET_MESSAGE 0x0A\n#define EST_SENT 0x01\n"
    "#define ET_RP_RECEIVE 0x0B\n#define EST_RP_CLIENT_CHECK 0x01\n"
    "#define ET_SRC_MESSAGE 0x20\n#define EST_SRC_SENT 0x01\n//^ET_SRC_MESSAGE = \"msg.h\"\n"
    "#define MT_RESPONSE 0x0002\n#define TID_SCSI 0x02\n#define NODE_ACC_START 0x31\n"
    "#define NODE_ACC_END 0x32\n#define KDM_MAIN_M 0x01\n#define KDM_LOGIN_S 0x02\n"
    "#define WEB_TYPE_CLI 2\n#define WEB_LOC_LOGS 0x11\n";
// The structure header read for the SRC record, found under the name system.h gives it.
const char kMsg[] =
    "#define M1 1\ntypedef struct /* STRUCT_TAG_ID: M1 */\n{\nUINT32 a;\nUINT16 b;\nUINT8 c;\n"
    "INT32 d;\nUINT32 e;\nUINT32 f;\n} M1_T;\n";

const std::string& Folder() { return fuzzfiles::Folder("event-table"); }
using fuzzfiles::WriteFile;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static lambda runs once, so both fixed headers are written a single time and shared by
  // every later input.
  static const bool ready = [] {
    WriteFile(Folder() + "/system.h", kSystem, sizeof kSystem - 1);
    WriteFile(Folder() + "/msg.h", kMsg, sizeof kMsg - 1);
    return true;
  }();
  (void)ready;
  // 16 bytes of local record plus 22 of SRC record make 38; an input of exactly 38 bytes gives an
  // empty event table.
  if (size < 38) return 0;
  WriteFile(Folder() + "/local.bin", data, 16);
  WriteFile(Folder() + "/src.bin", data + 16, 22);
  WriteFile(Folder() + "/events.txt", data + 38, size - 38);
  CTovEventTable table;
  // The table filled here is not handed to the formatter, which is given the file's path instead.
  ReadEventTable(Folder() + "/events.txt", table);
  // Pass 0 formats local.bin as kTovLogEvent24; pass 1 formats src.bin as kTovLogEvent2 with the
  // SRC flag set.
  for (int src = 0; src < 2; ++src) {
    TovFormatRequest req;
    req.logType = src ? kTovLogEvent2 : kTovLogEvent24;
    req.srcFlag = static_cast<uint32_t>(src);
    req.inputPath = Folder() + (src ? "/src.bin" : "/local.bin");
    // Both passes name the same output file.
    req.outputPath = Folder() + "/out.fmt";
    req.systemPath = Folder() + "/system.h";
    req.eventTablePath = Folder() + "/events.txt";
    CTovFormatLog log(req);
    // Whatever the table text holds, Run must return 0; any other result aborts and keeps the
    // input as a finding.
    if (log.Run({}) != 0) std::abort();
  }
  return 0;
}
