/*
 * Builds the text a user sees when the debug port fails to open. FormatResultCode supplies the
 * code line. TovPortOpenHint looks at the device's access state through plat::GetDeviceAccess and
 * tests its cases in order, returning the first hint that matches or "".
 */
#include "framework/TovPortMessages.h"

#include "platform/DeviceAccess.h"
#include "platform/Errors.h"

std::string TovPortOpenHint(const std::string& device, TovResult code) {
  const plat::DeviceAccess access = plat::GetDeviceAccess(device);
  // The missing-device hint is given only for the not-found codes; other codes for a missing
  // device fall through to the checks below.
  if (!access.exists && (code == plat::kErrFileNotFound || code == plat::kErrPathNotFound)) {
    return "There is no device " + device +
           ": check that the cable or USB-serial adapter is plugged in and the device name is right.";
  }
  // Codes other than access denied and busy get no hint beyond this point.
  if (code != plat::kErrAccessDenied && code != plat::kErrBusy) return {};
  // The device exists and is not permitted, but no owning group was found; this is read as a
  // folder on its path blocking the user.
  if (access.exists && !access.permitted && access.group.empty()) {
    return "Your user may not open " + device + ": a folder on the way to it is closed to your user.";
  }
  if (access.exists && !access.permitted && access.group == "root") {
    // Joining the superuser's group would be the wrong cure.
    return "Your user may not open " + device +
           ": it belongs to the group root; serial devices are usually given to the group dialout (a udev rule "
           "does that), whose members may open them.";
  }
  if (access.exists && !access.permitted) {
    std::string hint = "Your user may not open " + device +
                       ": it must be a member of the group that owns the device, " + access.group;
    // For example, a device owned by group uucp gives "...the group that owns the device, uucp
    // (usually dialout). Add it with ...".
    if (access.group != "dialout") hint += " (usually dialout)";
    return hint + ". Add it with \"sudo usermod -aG " + access.group + " $USER\", then log out and in again.";
  }
  // The device exists and is permitted, yet the code is denied or busy, so another program is
  // taken to hold it.
  if (access.exists) return "Another program is using " + device + "; only one may open the port at a time.";
  return {};
}

std::string TovPortOpenFailureText(const std::string& device, TovResult code) {
  std::string text = "Cannot open the debug port " + device + ": " + FormatResultCode(code);
  const std::string hint = TovPortOpenHint(device, code);
  // The code's text ends in "\n", so the hint starts on its own line.
  if (!hint.empty()) text += hint + "\n";
  return text;
}
