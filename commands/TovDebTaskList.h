// Declares the creator of every command class of family 18 that this library
// builds, and defines the macro that command files use to define them. The
// factory table (TovDebTaskTable.cpp) lists every TaskID once.
#pragma once

#include <cstddef>
#include <cstdint>

class CTovTask;
class CTovCtrlSession;

/// Creator signature of the family-18 factory: a new task that has copied
/// the record, or none when memory ran out. size is the number of bytes the
/// caller holds at record.
using TovDebCreator = CTovTask* (*)(CTovCtrlSession* session, const uint8_t* record, size_t size);

/// Declares TovCreate_<Name> for a command class CTovDebTask_<Name>.
#define TOV_DEB_DECLARE_CREATOR(Name) \
  CTovTask* TovCreate_##Name(CTovCtrlSession* session, const uint8_t* record, size_t size);

/// Defines TovCreate_<Name>; used once after each command class.
#define TOV_DEB_DEFINE_CREATOR(Name)                                                       \
  CTovTask* TovCreate_##Name(CTovCtrlSession* session, const uint8_t* record, size_t size) { \
    return TovCreateDebCmd<CTovDebTask_##Name>(session, record, size);                      \
  }
