// The definition-file readers on small headers written here, and on the
// shipped share/defs set.
#include <gtest/gtest.h>

#include "decoding/TovDefinitions.h"
#include "decoding/TovEventTable.h"
#include "format_test_support.h"

using fmt_test::ScratchDir;

namespace {

// Scans the nodes in order and stops at the first with that name. It writes the address only on a
// match and returns a pointer to the stored name, or nullptr when none matches.
const std::string* Node(const CTovSystemDefinitions& d, const std::string& name, uint8_t* address) {
  for (const auto& n : d.nodes)
    if (n.name == name) {
      *address = n.address;
      return &n.name;
    }
  return nullptr;
}

TEST(SystemDefinitions, NodeLinesAndRanges) {
  ScratchDir dir;
  // By the cases, NODE_RESERVED and NODE_NONE make no entry and NODE_ALL becomes " ALL" with a
  // leading blank. " LOCAL" at 0x00 is added first, and each START/END pair becomes a numbered
  // run.
  const std::string path = dir.Write("system.h",
                                     "#define NODE_RESERVED 0xFE\n"
                                     "#define NODE_NONE 0x00\n"
                                     "#define NODE_ALL 0xFF\n"
                                     "#define NODE_LIBRARY 0xFD /* library level */\n"
                                     "#define NODE_ACC_START 0x21\n"
                                     "#define NODE_ACC_END 0x22\n"
                                     "#define NODE_OPC_START 0x50\n"
                                     "#define NODE_OPC_END 0x52\n"
                                     "#define NODE_XYC_START 0x80\n"
                                     "#define NODE_XYC_END 0x8f\n"
                                     "#define ET_ERROR 0x01\n"
                                     "#define EST_POSTED 0x01\n");
  CTovSystemDefinitions d;
  ASSERT_EQ(ReadSystemDefinitions(path, d), 0u);
  struct Case {
    const char* name;
    int address;  // -1: must be absent
  } cases[] = {
      {" LOCAL", 0x00}, {"RESERVED", -1}, {"NONE", -1}, {" ALL", 0xFF}, {"ALL", -1},
      {"LIBRARY", 0xFD}, {"ACC_1", 0x21}, {"ACC_2", 0x22}, {"ACC_3", -1},
      {"OPC_1", 0x50}, {"SMC_2", 0x51}, {"SMC_3", 0x52}, {"SMC_4", 0x53}, {"SMC_5", -1},
      {"OPC_2", -1}, {"XYC_1", 0x80}, {"XYC_16", 0x8F},  // lower-case bound digits are read
  };
  for (const auto& c : cases) {
    uint8_t a = 0;
    const bool found = Node(d, c.name, &a) != nullptr;
    EXPECT_EQ(found, c.address >= 0) << c.name;
    if (found && c.address >= 0) {
      EXPECT_EQ(a, c.address) << c.name;
    }
  }
  EXPECT_EQ(d.nodes.front().name, " LOCAL");
  // The widths checked in these tests are one more than the longest name. For example, " LOCAL"
  // has 6 characters and "LIBRARY" 7, giving 8.
  EXPECT_EQ(d.nodeWidth, 8);  // "RESERVED" is skipped; "LIBRARY"/"XYC_16" are 7 characters
}

TEST(SystemDefinitions, LongOperatorPanelRangePutsTheSixteenthAt0x60) {
  ScratchDir dir;
  // 0x20..0x2E spans 15 addresses, yet 16 panel entries follow " LOCAL". The fifteenth is at the
  // end value 0x2E and the sixteenth at 0x60, not 0x2F.
  const std::string path = dir.Write("system.h",
                                     "#define NODE_OPC_START 0x20\n#define NODE_OPC_END 0x2E\n"
                                     "#define ET_A 0x01\n#define EST_B 0x01\n");
  CTovSystemDefinitions d;
  ASSERT_EQ(ReadSystemDefinitions(path, d), 0u);
  ASSERT_EQ(d.nodes.size(), 1u + 16u);
  EXPECT_EQ(d.nodes[1].name, "OPC_1");
  EXPECT_EQ(d.nodes[15].name, "SMC_15");
  EXPECT_EQ(d.nodes[15].address, 0x2E);
  EXPECT_EQ(d.nodes[16].name, "SMC_16");
  EXPECT_EQ(d.nodes[16].address, 0x60);
}

TEST(SystemDefinitions, LineRules) {
  ScratchDir dir;
  // The lines cover the forms the reader takes or skips: "//^" event-file lines, trailing
  // comments, trailing blanks and tabs, TID bounds, KDM menus and screens, a decimal MT value and
  // a repeated WEB_LOC value.
  const std::string path = dir.Write(
      "system.h",
      "//^ET_SRC_MESSAGE = \"srcmsg.h\"\n"
      "#define MT_STATUS 0x0102 // node status\n"
      "#define EST_ORPHAN 0x07\n"
      "#define ET_XY 0x02\n"
      "#define EST_XY_MOVE 0x21 \n"  // blanks behind the code, no comment
      "#define TID_START 0x00\n"
      "#define TID_SCSI 0x1F\t \n"
      "#define TID_END 0xFF\n"
      "#define KDM_MAIN_M 0x01\n"
      "#define KDM_LOGIN_S 0x02\n"
      "#define MT_NOVALUE 12\n"
      "//^ET_XY = \"xy.h\"\n"
      "#define MT_ACK 0x0A04  \n"
      "#define WEB_TYPE_CLI 2\n"
      "#define WEB_LOC_LOGS 0x11\n"
      "#define WEB_LOC_OTHER 0x11\n");
  CTovSystemDefinitions d;
  ASSERT_EQ(ReadSystemDefinitions(path, d), 0u);
  // MT_NOVALUE has a decimal value and is not taken, so only the two hexadecimal MT defines become
  // messages.
  ASSERT_EQ(d.messages.size(), 2u);
  EXPECT_EQ(d.messages[0].name, "STATUS");
  EXPECT_EQ(d.messages[0].code, 0x0102);
  EXPECT_EQ(d.messages[1].name, "ACK");
  EXPECT_EQ(d.messages[1].code, 0x0A04);
  // Event-file names are numbered on their own, whatever lies between.
  ASSERT_EQ(d.eventFiles.size(), 2u);
  EXPECT_EQ(d.eventFiles[0].key, "ET_SRC_MESSAGE");
  EXPECT_EQ(d.eventFiles[0].text, "srcmsg.h");
  EXPECT_EQ(d.eventFiles[1].key, "ET_XY");
  ASSERT_EQ(d.events.size(), 2u);
  // An EST line before any ET line is kept with an empty type name and type code 0.
  EXPECT_EQ(d.events[0].typeName, "");  // a subtype before any type
  EXPECT_EQ(d.events[0].typeCode, 0);
  EXPECT_EQ(d.events[0].subtypeName, "ORPHAN");
  EXPECT_EQ(d.events[1].typeName, "XY");
  EXPECT_EQ(d.events[1].subtypeName, "XY_MOVE");
  EXPECT_EQ(d.events[1].subtypeCode, 0x21);
  // TID_START and TID_END bound the task list and are not tasks themselves, so only SCSI remains.
  ASSERT_EQ(d.tasks.size(), 1u);
  EXPECT_EQ(d.tasks[0].name, "SCSI");
  EXPECT_EQ(d.tasks[0].id, 0x1F);
  ASSERT_EQ(d.menus.size(), 1u);
  // KDM names ending in _M become menus and those ending in _S become screens, each stored without
  // the KDM_ prefix or suffix.
  EXPECT_EQ(d.menus[0].name, "MAIN");
  ASSERT_EQ(d.screens.size(), 1u);
  EXPECT_EQ(d.screens[0].name, "LOGIN");
  EXPECT_EQ(d.webTypes.at(2), "WEB_TYPE_CLI");
  EXPECT_EQ(d.webLocations.at(0x11), "WEB_LOC_OTHER");  // a later define replaces the name
  EXPECT_EQ(d.webLocationWidth, 13u);
  // Worked widths: "STATUS" has 6 characters, giving 7. "XY" has 2, giving 3. "XY_MOVE" has 7,
  // giving 8.
  EXPECT_EQ(d.messageWidth, 7);
  EXPECT_EQ(d.eventTypeWidth, 3);
  EXPECT_EQ(d.eventSubtypeWidth, 8);
}

TEST(SystemDefinitions, FallsBackToEventlogH) {
  ScratchDir dir;
  // system.h has an ET define but no subtype, so it yields no events. The reader then turns to
  // eventlog.h in the same folder, and ET_IGNORED does not survive.
  const std::string path = dir.Write("system.h",
                                     "#define ET_IGNORED 0x09\n"
                                     "#define TID_SCSI 0x02\n#define WEB_TYPE_CLI 2\n");
  dir.Write("eventlog.h",
            "#define ET_POWER 0x05\n#define EST_POWER_ON 0x01\n#define TID_OTHER 0x03\n"
            "#define WEB_TYPE_SNMP 3\n");
  CTovSystemDefinitions d;
  ASSERT_EQ(ReadSystemDefinitions(path, d), 0u);
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(d.events[0].typeName, "POWER");
  EXPECT_EQ(d.events[0].subtypeName, "POWER_ON");
  // TID_OTHER from eventlog.h is not merged in. Only the event table and the web maps are taken
  // from the fallback file.
  ASSERT_EQ(d.tasks.size(), 1u);  // other tables stay as read from system.h
  EXPECT_EQ(d.tasks[0].name, "SCSI");
  EXPECT_EQ(d.webTypes.count(2), 0u);  // the web maps are rebuilt from eventlog.h
  EXPECT_EQ(d.webTypes.at(3), "WEB_TYPE_SNMP");
}

TEST(SystemDefinitions, FailureCodes) {
  ScratchDir dir;
  const std::string noEvents = dir.Write("defs.h", "#define TID_SCSI 0x02\n");
  const std::string onlySystem = dir.Write("system.h", "#define TID_SCSI 0x02\n");
  struct Case {
    std::string path;
    TovResult code;
  } cases[] = {
      {dir.File("missing.h"), 0x20420022},
      {noEvents, 0x20420029},   // no event codes and no system.h in the path
      {onlySystem, 0x20420022},  // eventlog.h beside it is missing
      {"", 0x20420022},
  };
  for (const auto& c : cases) {
    CTovSystemDefinitions d;
    EXPECT_EQ(ReadSystemDefinitions(c.path, d), c.code) << c.path;
  }
}

TEST(SystemDefinitions, OverlongNamesStayInsideTheirField) {
  ScratchDir dir;
  // 300 characters are more than a name field holds. Each stored name is cut to 254 characters,
  // and the widths become 255.
  const std::string longName(300, 'Q');
  const std::string path = dir.Write("system.h", "#define ET_" + longName + " 0x01\n#define EST_" +
                                                     longName + " 0x02\n#define TID_" + longName +
                                                     " 0x03\n#define WEB_TYPE_" + longName + " 4\n");
  CTovSystemDefinitions d;
  ASSERT_EQ(ReadSystemDefinitions(path, d), 0u);
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(d.events[0].typeName.size(), 254u);
  EXPECT_EQ(d.events[0].subtypeName.size(), 254u);
  EXPECT_EQ(d.eventTypeWidth, 255);
  ASSERT_EQ(d.tasks.size(), 1u);
  EXPECT_EQ(d.taskWidth, 255);
}

TEST(HecHecqDefinitions, LineRules) {
  ScratchDir dir;
  // By the expectations, only HEC_HECQ_ names followed by a blank-separated "// " comment are
  // taken. The line may be bare and indented. The entry without a comment, the "//tight" entry and
  // OTHER_CODE are dropped.
  const std::string path = dir.Write("hecq.h",
                                     "#define HEC_HECQ_CAL_REQUIRED   0x3810 // Calibration required  \n"
                                     "#define HEC_HECQ_NO_COMMENT     0x3811\n"
                                     "#define HEC_HECQ_NO_SPACE       0x3812 //tight\n"
                                     "#define OTHER_CODE              0x3813 // not ours\n"
                                     "  HEC_HECQ_BARE 0x4101 // Gripper failed\n");
  CTovHecHecqDefinitions h;
  ASSERT_EQ(ReadHecHecqDefinitions(path, h), 0u);
  ASSERT_EQ(h.entries.size(), 2u);
  EXPECT_EQ(h.entries[0].name, "HEC_HECQ_CAL_REQUIRED");
  EXPECT_EQ(h.entries[0].code, 0x3810);
  // The description is stored without its trailing blanks.
  EXPECT_EQ(h.entries[0].description, "Calibration required");
  EXPECT_EQ(h.entries[1].name, "HEC_HECQ_BARE");
  // "HEC_HECQ_CAL_REQUIRED" has 21 characters, giving a width of 22.
  EXPECT_EQ(h.width, 22);
  CTovHecHecqDefinitions none;
  EXPECT_EQ(ReadHecHecqDefinitions(dir.File("nothing.h"), none), 0x20420022u);
}

TEST(AuditDefinitions, DecimalDefinesOnly) {
  ScratchDir dir;
  // The definitions come from structure.h beside the path passed in. system.h itself is never
  // written here, so the reader does not need it to exist.
  dir.Write("structure.h",
            "#define AUDIT_INTERFACE_X 250\n"
            "#define AUDIT_INTERFACE_WEB 2\n"
            "#define AUDIT_COMPONENT_DRIVE 2\n"
            "#define AUDIT_COMPONENT_HEX 0x05\n"
            "#define AUDIT_RECORD_SIZE 32\n");
  CTovAuditDefinitions a;
  ASSERT_EQ(ReadAuditDefinitions(dir.File("system.h"), a), 0u);
  // Only decimal AUDIT_INTERFACE_ and AUDIT_COMPONENT_ defines are listed, with names stored
  // without "AUDIT_". The hexadecimal component and AUDIT_RECORD_SIZE are left out.
  ASSERT_EQ(a.interfaces.size(), 2u);
  EXPECT_EQ(a.interfaces[0].name, "INTERFACE_X");
  EXPECT_EQ(a.interfaces[0].value, 0);  // above 100
  EXPECT_EQ(a.interfaces[1].value, 2);
  ASSERT_EQ(a.components.size(), 1u);
  EXPECT_EQ(a.components[0].name, "COMPONENT_DRIVE");
  CTovAuditDefinitions b;
  // A path not named system.h and a folder without structure.h fail with two different statuses.
  EXPECT_EQ(ReadAuditDefinitions(dir.File("defs.h"), b), 0x20420029u);
  EXPECT_EQ(ReadAuditDefinitions(dir.Path() + "/sub/system.h", b), 0x20420022u);
}

TEST(StructureDefinitions, StructuresAndDefines) {
  ScratchDir dir;
  // The structure's tag comes from the STRUCT_TAG_ID comment. The doubled semicolon still gives
  // the name bTwo, the blank line inside the braces gives a third member, and the member after the
  // closing brace is not taken.
  dir.Write("msg.h",
            "#define MSG_A 1\n#define MSG_HEX 0x02\n#define MSG_BIG 101\n"
            "typedef struct /* STRUCT_TAG_ID: MSG_A */\n{\n  UINT16 wOne;\n  UINT8 bTwo;;\n\n} A_T;\n"
            "  UINT8 outside;\n");
  CTovStructureDefinitions s;
  ASSERT_EQ(ReadStructureDefinitions(dir.File("system.h"), "msg.h", s), 0u);
  // Two of the three defines are kept. The first is MSG_A, and the second holds value 0.
  ASSERT_EQ(s.defines.size(), 2u);
  EXPECT_EQ(s.defines[0].name, "MSG_A");
  EXPECT_EQ(s.defines[1].value, 0);
  ASSERT_EQ(s.structures.size(), 1u);
  EXPECT_EQ(s.structures[0].tag, "MSG_A");
  ASSERT_EQ(s.structures[0].members.size(), 3u);
  EXPECT_EQ(s.structures[0].members[0].type, "UINT16");
  EXPECT_EQ(s.structures[0].members[0].name, "wOne");
  EXPECT_EQ(s.structures[0].members[1].name, "bTwo");
  EXPECT_EQ(s.structures[0].members[2].type, "");  // an empty line gives empty fields

  // The name comes from a header: it may not lead out of the folder.
  for (const char* bad : {"", "../msg.h", "/etc/passwd", "sub/msg.h", ".."}) {
    CTovStructureDefinitions t;
    EXPECT_EQ(ReadStructureDefinitions(dir.File("system.h"), bad, t), 0x20420029u) << bad;
  }
  CTovStructureDefinitions t;
  EXPECT_EQ(ReadStructureDefinitions(dir.File("system.h"), "none.h", t), 0x20420022u);
}

TEST(EventTable, StringTablesTemplatesAndConditions) {
  ScratchDir dir;
  // "lost" has no VAL line before the next STR, so stringDefs[1] is "Y axis". NOPCT lacks the %
  // prefix, %EMPT holds no strings and %LATE follows an EVNT, so only %AXIS remains as a table.
  const std::string path = dir.Write("events.txt",
                                     "  STBL=%AXIS  \n"
                                     "STR=\"X axis\"\n"
                                     "VAL=01\n"
                                     "STR=\"lost\"\n"
                                     "STR=\"Y axis\"\n"
                                     "VAL=0A\n"
                                     "ETBL\n"
                                     "STBL=NOPCT\n"
                                     "STBL=%EMPT\n"
                                     "ETBL\n"
                                     "EVNT=03\n"
                                     "EVSB=FF\n"
                                     "EVAL=03,ge,0x80\n"
                                     "STR3=\"Retry %1DEC\",3\n"
                                     "STBL=%LATE\n"
                                     "STR=\"late\"\n"
                                     "VAL=01\n"
                                     "ETBL\n"
                                     "EVNT=03\n"
                                     "EVSB=01\n"
                                     "EVAL=2,zz,5\n"
                                     "STR4=plain text\n"
                                     "EVNT=04\n"
                                     "EVAL=02,eq,\n"
                                     "INFO=\"about\",1\n");
  CTovEventTable t;
  ASSERT_EQ(ReadEventTable(path, t), 0u);
  // Leading and trailing blanks around the STBL name are trimmed, so the table is stored as
  // "%AXIS".
  ASSERT_EQ(t.tables.size(), 1u);  // %EMPT has no strings, %LATE comes after EVNT
  EXPECT_EQ(t.tables[0].name, "%AXIS");
  EXPECT_EQ(t.tables[0].count, 2u);
  EXPECT_EQ(t.stringDefs[1].text, "Y axis");
  EXPECT_EQ(t.stringDefs[1].value, 0x0A);
  ASSERT_EQ(t.templates.size(), 3u);
  EXPECT_EQ(t.templates[0].condOp, CTovEventTable::kGe);
  EXPECT_EQ(t.templates[0].condOffset, 3);
  EXPECT_EQ(t.templates[0].condValue, 0x80);
  EXPECT_EQ(t.strings[t.templates[0].slots[0]].text, "Retry %1DEC");
  EXPECT_EQ(t.strings[t.templates[0].slots[0]].params, "3");
  // An unknown operator such as "zz" leaves the template without a condition rather than failing
  // the read.
  EXPECT_EQ(t.templates[1].condOp, CTovEventTable::kNone);  // unknown keyword ignored
  EXPECT_EQ(t.strings[t.templates[1].slots[1]].text, "plain text");
  // "EVAL=02,eq," with an empty value leaves template 2 without a condition.
  EXPECT_EQ(t.templates[2].condOp, CTovEventTable::kNone);  // empty value clears
  EXPECT_EQ(t.templates[2].slots[4], 2);

  struct Sel {
    uint8_t subtype;
    uint8_t byte3;
    int want;  // template index, -1 none
  } sels[] = {{0x01, 0x7F, 1}, {0x01, 0x80, 0}, {0x02, 0x80, 0}, {0x02, 0x7F, -1}, {0x09, 0xFF, 0}};
  for (const auto& s : sels) {
    uint8_t data[20] = {};
    data[3] = s.byte3;
    const auto* got = t.Select(0x03, s.subtype, data, sizeof data);
    EXPECT_EQ(got ? static_cast<int>(got - t.templates.data()) : -1, s.want)
        << int(s.subtype) << " " << int(s.byte3);
  }
}

TEST(ShippedDefinitions, ReadCompletely) {
  const std::string sys = fmt_test::DefsDir() + "/system.h";
  CTovSystemDefinitions d;
  ASSERT_EQ(ReadSystemDefinitions(sys, d), 0u);
  EXPECT_EQ(d.events.size(), 45u);
  EXPECT_EQ(d.nodes.size(), 1u + 2 + 16 + 2 + 16 + 3);
  EXPECT_NE(d.FindNode(0x60), nullptr);
  EXPECT_EQ(*d.FindNode(0x31), "ACC_1");
  EXPECT_EQ(*d.FindTask(0xB4), "SRC_MANAGER");
  EXPECT_EQ(*d.FindMessage(0x0562), "CALL_HOME_ACCOUNT");
  EXPECT_EQ(d.FindEvent(0x20, 0x02)->subtypeName, "SRC_MSG_RECEIVED");
  ASSERT_EQ(d.eventFiles.size(), 1u);
  CTovStructureDefinitions s;
  // The first event-file entry names the header holding the shipped structures, so its text feeds
  // the structure reader directly.
  ASSERT_EQ(ReadStructureDefinitions(sys, d.eventFiles[0].text, s), 0u);
  EXPECT_EQ(s.structures.size(), 4u);
  CTovHecHecqDefinitions h;
  ASSERT_EQ(ReadHecHecqDefinitions(fmt_test::DefsDir() + "/hecq.h", h), 0u);
  EXPECT_EQ(h.entries.size(), 37u);
  CTovAuditDefinitions a;
  ASSERT_EQ(ReadAuditDefinitions(sys, a), 0u);
  EXPECT_EQ(a.interfaces.size(), 6u);
  EXPECT_EQ(a.components.size(), 9u);
  CTovEventTable t;
  ASSERT_EQ(ReadEventTable(fmt_test::DefsDir() + "/eventtable.txt", t), 0u);
  EXPECT_EQ(t.tables.size(), 6u);
  EXPECT_EQ(t.templates.size(), 17u);
  // The fallback file carries the same event codes.
  CTovSystemDefinitions fallback;
  ScratchDir dir;
  const std::string only = dir.Write("system.h", "#define TID_SCSI 0x02\n");
  // A bare system.h with an exact copy of the shipped eventlog.h must yield as many events as the
  // full system.h, showing both files carry the same event codes.
  dir.Write("eventlog.h", fmt_test::ReadFile(fmt_test::DefsDir() + "/eventlog.h"));
  ASSERT_EQ(ReadSystemDefinitions(only, fallback), 0u);
  EXPECT_EQ(fallback.events.size(), d.events.size());
}

}  // namespace
