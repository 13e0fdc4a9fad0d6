// The definition files in share/defs against the default simulated library:
// every log it hands out formats with names. The test formats each log with
// a copy of the definition files in which every code the shipped files leave
// out is named "UNNAMED..."; that word anywhere in the output is a code of
// the simulator's logs that the shipped files do not name.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "DefaultSimLibrary.h"
#include "decoding/TovDefinitions.h"
#include "decoding/TovEventTable.h"
#include "format_test_support.h"

using namespace fmt_test;

namespace {

std::string Hex(unsigned v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

/// share/defs with a catch-all name after the shipped ones for every value
/// of every code kind the formatter looks up by name.
class CatchAllDefinitions {
 public:
  explicit CatchAllDefinitions(const ScratchDir& dir) : dir_(dir) {
    for (const char* f : {"eventlog.h", "hecq.h", "srcmsg.h"}) dir.Write(f, ReadFile(DefsDir() + "/" + f));
    WriteSystem();
    WriteStructure();
    WriteEventTable();
  }
  std::string System() const { return dir_.File("system.h"); }
  std::string Hec() const { return dir_.File("hecq.h"); }
  std::string EventTable() const { return dir_.File("eventtable.txt"); }

 private:
  void WriteSystem() const {
    CTovSystemDefinitions defs;
    ASSERT_EQ(ReadSystemDefinitions(DefsDir() + "/system.h", defs), 0u);
    std::set<unsigned> tasks, nodes, messages, menus, screens;
    for (const auto& t : defs.tasks) tasks.insert(t.id);
    for (const auto& n : defs.nodes) nodes.insert(n.address);
    for (const auto& m : defs.messages) messages.insert(m.code);
    for (const auto& m : defs.menus) menus.insert(m.number);
    for (const auto& s : defs.screens) screens.insert(s.number);
    std::string text = ReadFile(DefsDir() + "/system.h") + "\n";
    for (unsigned v = 0; v < 256; ++v) {
      const std::string h = Hex(v, 2);
      if (!tasks.count(v)) text += "#define TID_UNNAMED_" + h + " 0x" + h + "\n";
      if (!nodes.count(v)) text += "#define NODE_UNNAMED_" + h + " 0x" + h + "\n";
      if (!menus.count(v)) text += "#define KDM_UNNAMED" + h + "_M 0x" + h + "\n";
      if (!screens.count(v)) text += "#define KDM_UNNAMED" + h + "_S 0x" + h + "\n";
      if (!defs.webTypes.count(v)) text += "#define WEB_TYPE_UNNAMED_" + h + " 0x" + h + "\n";
      if (!defs.webLocations.count(v)) text += "#define WEB_LOC_UNNAMED_" + h + " 0x" + h + "\n";
    }
    for (unsigned v = 0; v < 0x800; ++v)  // message types are 11 bits
      if (!messages.count(v)) text += "#define MT_UNNAMED_" + Hex(v, 3) + " 0x" + Hex(v, 4) + "\n";
    dir_.Write("system.h", text);
  }

  void WriteStructure() const {
    CTovAuditDefinitions audit;
    ASSERT_EQ(ReadAuditDefinitions(DefsDir() + "/system.h", audit), 0u);
    std::set<unsigned> components, interfaces;
    for (const auto& c : audit.components) components.insert(c.value);
    for (const auto& i : audit.interfaces) interfaces.insert(i.value);
    std::string text = ReadFile(DefsDir() + "/structure.h") + "\n";
    for (unsigned v = 0; v <= 100; ++v) {
      if (!components.count(v)) text += "#define AUDIT_COMPONENT_UNNAMED_" + std::to_string(v) + " " + std::to_string(v) + "\n";
      if (!interfaces.count(v)) text += "#define AUDIT_INTERFACE_UNNAMED_" + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    dir_.Write("structure.h", text);
  }

  // Each string table gets the values it lacks before its end line.
  void WriteEventTable() const {
    std::istringstream in(ReadFile(DefsDir() + "/eventtable.txt"));
    std::string text, line;
    std::set<unsigned> values;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("STBL=", 0) == 0) values.clear();
      if (line.rfind("VAL=", 0) == 0) values.insert(static_cast<unsigned>(std::stoul(line.substr(4), nullptr, 16)));
      if (line.rfind("ETBL", 0) == 0)
        for (unsigned v = 0; v < 256; ++v)
          if (!values.count(v)) text += "STR=\"UNNAMED_" + Hex(v, 2) + "\"\nVAL=" + Hex(v, 2) + "\n";
      text += line + "\n";
    }
    dir_.Write("eventtable.txt", text);
  }

  const ScratchDir& dir_;
};

/// A log as the library hands it out and the request that formats it.
struct Served {
  uint8_t simType;
  uint8_t logType;
  uint8_t subtype;
  bool src;
};

// The node-card logs the formatter reads (log types 12-16 and 36 are
// comma-separated text already). 43, the error dev log, has the error log's
// layout; 35 is the level-dependent ES data layout.
constexpr Served kNodeLogs[] = {
    {1, 1, 0, false},  {43, 1, 0, false}, {2, 2, 0, false},   {3, 3, 0, false},   {10, 10, 0, false},
    {24, 24, 0, false}, {25, 25, 0, false}, {32, 32, 0, false}, {4, 4, 0, false},   {5, 5, 0, false},
    {21, 21, 0, false}, {35, 21, 4, false}, {22, 22, 0, false}, {23, 23, 0, false}, {241, 241, 0, false},
};
// A shuttle car's logs: all (an SRC bundle), events, errors, servo X and Y,
// fatal exceptions. Statistics come with the bundle; the flash log is raw.
constexpr Served kCarLogs[] = {
    {0, 241, 0, true}, {1, 2, 0, true}, {2, 1, 0, true}, {3, 4, 0, true}, {4, 4, 0, true}, {7, 2, 0, true},
};

/// Lines of text that show an unnamed code. Error-log trailers (op code FF)
/// carry locations and volume serials, not codes; empty audit records are
/// all zero.
std::vector<std::string> UnnamedLines(const std::string& file) {
  const std::string text = ReadFile(file);
  const bool errorLog = text.rfind(";  Error Log", 0) == 0;
  std::vector<std::string> bad;
  if (!errorLog && text.find("UNNAMED") == std::string::npos && text.find("INVALID") == std::string::npos) return bad;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("'00-00-00 00:00:00", 0) == 0) continue;
    if (errorLog && line[0] != ';') {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      if (w.size() > 2 && w[2] == "FF") continue;
      // Date, time, 18 hex fields, the task, then the HEC/HECQ description.
      if (w.size() < 22) bad.push_back(line + "   <- no HEC/HECQ description");
    }
    if (line.find("UNNAMED") != std::string::npos || line.find("INVALID") != std::string::npos) bad.push_back(line);
  }
  return bad;
}

TEST(SimulatorLogs, EveryCodeOfTheDefaultLibraryIsNamedByShareDefs) {
  const auto sim = support::DefaultSimLibrary();
  ASSERT_TRUE(sim);
  q470sim::Library& lib = *sim;
  ScratchDir defsDir, logs;
  const CatchAllDefinitions defs(defsDir);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(lib.ActiveNodes().empty());
  ASSERT_FALSE(lib.config().shuttle_cars.empty());

  auto format = [&](const std::string& name, const q470sim::Bytes& image, const Served& s) {
    SCOPED_TRACE(name);
    TovFormatRequest req;
    req.logType = s.logType;
    req.subtype = s.subtype;
    req.srcFlag = s.src ? 1 : 0;
    req.inputPath = logs.Write(name + ".bin", image);
    req.outputPath = logs.File(name + ".fmt");
    req.systemPath = defs.System();
    req.hecPath = defs.Hec();
    req.eventTablePath = defs.EventTable();
    std::vector<std::string> produced;
    ASSERT_EQ(RunFormat(req, &produced), 0u);
    ASSERT_FALSE(produced.empty());
    for (const std::string& file : produced) {
      const auto bad = UnnamedLines(file);
      EXPECT_TRUE(bad.empty()) << file << " shows " << bad.size() << " unnamed codes, first:\n" << bad.front();
    }
  };

  for (const uint8_t node : lib.ActiveNodes()) {
    for (const Served& s : kNodeLogs) {
      bool ok = false;
      const q470sim::Bytes image = lib.Log(node, s.simType, &ok);
      if (ok) format("node " + Hex(node, 2) + " type " + std::to_string(s.simType), image, s);
    }
  }
  for (const auto& car : lib.config().shuttle_cars) {
    for (const Served& s : kCarLogs) {
      bool ok = false;
      const q470sim::Bytes image = lib.ShuttleLog(car.node, s.simType, &ok);
      ASSERT_TRUE(ok);
      format("car " + Hex(car.node, 2) + " type " + std::to_string(s.simType), image, s);
    }
  }
  bool ok = false;
  const q470sim::Bytes backup = lib.Log(0xFD, 9, &ok);
  ASSERT_TRUE(ok);
  format("NVRAMDump node LIB", backup, {9, 9, 0, false});
}

}  // namespace
