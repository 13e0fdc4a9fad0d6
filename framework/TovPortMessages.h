// What every program tells its user when the debug port does not open: the
// device path, the result code's text and, where the cause is plain, what to
// do about it (join the group that owns the device, close the program that
// holds it, plug the adapter in). The GUI and the headless programs all show
// this text, so they never disagree.
#pragma once

#include <string>

#include "framework/TovResult.h"

/// The hint for a port that failed to open with code, in one or two
/// sentences; "" when there is nothing to add to the code's text. Looks at
/// the device (without opening it) to tell a missing permission from a port
/// in use. Thread-safe.
std::string TovPortOpenHint(const std::string& device, TovResult code);

/// The whole message, each line ending in "\n":
///   Cannot open the debug port DEVICE: RC(........), <the code's text>
///   <the hint, when there is one>
/// Thread-safe.
std::string TovPortOpenFailureText(const std::string& device, TovResult code);
