// Symbol tables read from the library firmware's own C headers ("system.h",
// "eventlog.h", "structure.h", the HEC/HECQ header and the structure headers
// named in "system.h"). The headers are read line by line without a
// preprocessor; every formatting run reads them again into fresh tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/TovResult.h"

namespace tov {
/// Longest name a table keeps; longer names are cut to this length so that a
/// column width still fits its one-byte field.
constexpr size_t kDefNameMax = 254;
}  // namespace tov

/// Tables built by ReadSystemDefinitions, owned by the caller for one run.
/// Column widths are the longest name plus one (0 for an empty table).
struct CTovSystemDefinitions {
  struct _SEventList {
    std::string typeName;
    std::string subtypeName;
    uint8_t typeCode = 0;
    uint8_t subtypeCode = 0;
  };
  struct _SMessageList {
    std::string name;
    uint16_t code = 0;
  };
  struct _SNodeList {
    std::string name;
    uint8_t address = 0;
  };
  struct _STaskList {
    std::string name;
    uint8_t id = 0;
  };
  struct _SMenuList {
    std::string name;
    uint8_t number = 0;
  };
  using _SScreenList = _SMenuList;
  struct _SEventFileNameList {
    std::string text;  ///< header file name, quotes removed
    std::string key;   ///< "ET_..." event type define
  };

  std::vector<_SEventList> events;
  uint8_t eventTypeWidth = 0;
  uint8_t eventSubtypeWidth = 0;
  std::vector<_SMessageList> messages;
  uint8_t messageWidth = 0;
  std::vector<_SNodeList> nodes;  ///< always begins with " LOCAL" at 0
  uint8_t nodeWidth = 0;
  std::vector<_STaskList> tasks;
  uint8_t taskWidth = 0;
  std::vector<_SMenuList> menus;
  uint8_t menuWidth = 0;
  std::vector<_SScreenList> screens;
  uint8_t screenWidth = 0;
  std::vector<_SEventFileNameList> eventFiles;

  /// Value -> define name for WEB_TYPE... and WEB_LOC... defines, with the
  /// length of the longest name. Kept per run rather than process-wide so
  /// two formatting runs never share them.
  std::map<uint32_t, std::string> webTypes;
  std::map<uint32_t, std::string> webLocations;
  size_t webTypeWidth = 0;
  size_t webLocationWidth = 0;

  /// Empties every table and puts " LOCAL" into the node table.
  void Clear();
  /// Builds the lookup indexes below; called by ReadSystemDefinitions.
  void BuildIndexes();

  /// First entry matching the code, or null. Valid until the tables change.
  const _SEventList* FindEvent(uint8_t type, uint8_t subtype) const;
  const _SEventList* FindEventType(uint8_t type) const;
  const _SEventList* FindEventSubtype(uint8_t subtype) const;
  const std::string* FindMessage(uint16_t code) const;
  const std::string* FindNode(uint8_t address) const;
  const std::string* FindTask(uint8_t id) const;
  const std::string* FindMenu(uint8_t number) const;
  const std::string* FindScreen(uint8_t number) const;

 private:
  std::vector<int32_t> eventIndex_;    // 65536 slots, type << 8 | subtype
  std::vector<int32_t> messageIndex_;  // 65536 slots
  int32_t typeIndex_[256] = {};
  int32_t subtypeIndex_[256] = {};
  int32_t nodeIndex_[256] = {};
  int32_t taskIndex_[256] = {};
  int32_t menuIndex_[256] = {};
  int32_t screenIndex_[256] = {};
  bool indexed_ = false;
};

/// Table built by ReadHecHecqDefinitions.
struct CTovHecHecqDefinitions {
  struct _SSenseList {
    std::string name;
    std::string description;
    uint16_t code = 0;
  };
  std::vector<_SSenseList> entries;
  uint8_t width = 0;
  /// First entry with the code, or null.
  const _SSenseList* Find(uint16_t code) const;
};

/// Tables built by ReadAuditDefinitions ("structure.h").
struct CTovAuditDefinitions {
  struct _SInterfaceList {
    std::string name;
    uint8_t value = 0;
  };
  struct _SComponentList {
    std::string name;
    uint16_t value = 0;
  };
  std::vector<_SInterfaceList> interfaces;
  std::vector<_SComponentList> components;
};

/// Tables built by ReadStructureDefinitions (a structure header).
struct CTovStructureDefinitions {
  struct _STemplateTags {
    std::string name;
    uint8_t value = 0;
  };
  struct _SStructuresMembers {
    std::string type;
    std::string name;
  };
  struct CStructureMembersList {
    std::string tag;
    std::vector<_SStructuresMembers> members;
  };
  std::vector<_STemplateTags> defines;
  std::vector<CStructureMembersList> structures;
};

/// Reads "system.h" (falling back to "eventlog.h" beside it for the event
/// codes) into defs, which is cleared first. Returns 0, 0x20420022 when a file
/// cannot be opened, 0x20420029 when there are no event codes and the path
/// names no "system.h". Any thread; touches nothing shared.
TovResult ReadSystemDefinitions(const std::string& systemPath, CTovSystemDefinitions& defs);

/// Reads the HEC/HECQ header into defs (appended). 0 or 0x20420022.
TovResult ReadHecHecqDefinitions(const std::string& path, CTovHecHecqDefinitions& defs);

/// Reads "structure.h" beside systemPath into defs (appended). 0, 0x20420022,
/// or 0x20420029 when systemPath names no "system.h"; *osError (if given)
/// gets the platform error of a file that cannot be read.
TovResult ReadAuditDefinitions(const std::string& systemPath, CTovAuditDefinitions& defs,
                               uint32_t* osError = nullptr);

/// Reads the structure header fileName from the folder of systemPath into defs
/// (appended). fileName must be a bare file name: an empty name or one that
/// names another folder gives 0x20420029; an unreadable file 0x20420022.
TovResult ReadStructureDefinitions(const std::string& systemPath, const std::string& fileName,
                                   CTovStructureDefinitions& defs);

namespace tovdefs {
/// Reads a whole definition file and splits it into lines (CR, LF and the
/// text after a NUL byte removed). False when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, uint32_t* osError = nullptr);
/// Blanks (space, tab, CR, LF, VT, FF) removed at both ends / at the end.
std::string_view Trim(std::string_view s);
std::string_view TrimRight(std::string_view s);
/// A name cut to the longest length a table keeps.
std::string FitName(std::string_view s);
/// The value of a hexadecimal digit, -1 for any other character.
int HexDigit(char c);
}  // namespace tovdefs
