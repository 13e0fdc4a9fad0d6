/*
 * Reads every frame's VPD into the library configuration, and reads or writes the call-home
 * configuration one item per job step. The Get and Set jobs number their steps differently. Text
 * items are found by step number in kGetTexts or kSetTexts and go through the generic text
 * commands; the other steps go through a switch. Both jobs derive from CMurPxJob_CallHomeConfig,
 * which holds the record they fill or write and the firmware level. Below() on that level skips
 * the authentication step and chooses the heartbeat and library-data command forms.
 */
#include "app/jobs/MurPxJob_CallHome.h"

#include "app/MurPxLevels.h"

namespace {

using tovreq::CallHomeText;
using tovreq::CallHomeValue;
using Field = std::string CallHomeRecord::*;

/// A step that carries one text of the record.
struct TextStep {
  int step;
  CallHomeText item;
  Field field;
};

// These are the Get job's step numbers. Steps 3, 5, 9, 12, 13, 15 and 17 are missing here and are
// handled in BuildTask's switch.
constexpr TextStep kGetTexts[] = {
    {0, CallHomeText::Account, &CallHomeRecord::account},
    {1, CallHomeText::ContactPhone, &CallHomeRecord::contactPhone},
    {2, CallHomeText::CustomerName, &CallHomeRecord::companyName},
    {4, CallHomeText::OffshiftPhone, &CallHomeRecord::offshiftPhone},
    {6, CallHomeText::PrimaryPhone, &CallHomeRecord::primaryPhone},
    {7, CallHomeText::Password, &CallHomeRecord::password},
    {8, CallHomeText::AuthMethod, &CallHomeRecord::authMethod},
    {10, CallHomeText::SecondaryPhone, &CallHomeRecord::secondaryPhone},
    {11, CallHomeText::SwitchPort, &CallHomeRecord::switchPort},
    {14, CallHomeText::UserID, &CallHomeRecord::userId},
    {16, CallHomeText::HostName, &CallHomeRecord::consoleHostName},
};

// In the Set job the same items sit at different steps, because step 0 writes the master console
// flag; for example, Account is step 0 when read and step 1 when written.
constexpr TextStep kSetTexts[] = {
    {1, CallHomeText::Account, &CallHomeRecord::account},
    {2, CallHomeText::ContactPhone, &CallHomeRecord::contactPhone},
    {4, CallHomeText::CustomerName, &CallHomeRecord::companyName},
    {5, CallHomeText::OffshiftPhone, &CallHomeRecord::offshiftPhone},
    {7, CallHomeText::PrimaryPhone, &CallHomeRecord::primaryPhone},
    {8, CallHomeText::Password, &CallHomeRecord::password},
    {9, CallHomeText::AuthMethod, &CallHomeRecord::authMethod},
    {11, CallHomeText::SecondaryPhone, &CallHomeRecord::secondaryPhone},
    {12, CallHomeText::SwitchPort, &CallHomeRecord::switchPort},
    {15, CallHomeText::UserID, &CallHomeRecord::userId},
    {17, CallHomeText::HostName, &CallHomeRecord::consoleHostName},
};

// Does a linear search by step number; a null result sends the caller to its switch.
const TextStep* TextStepOf(std::span<const TextStep> steps, int step) {
  for (const TextStep& s : steps) {
    if (s.step == step) return &s;
  }
  return nullptr;
}

/// The write steps by name, as their failure lines give them.
constexpr const char* kSetStepNames[19] = {
    "Master Console Flag",         "Call Home Account",
    "Contact Phone #",             "Call Home Flags",
    "Company Name",                "Offshift Phone #",
    "Call Home Primary IP Addr",   "Call Home Primary Phone #",
    "Call Home Password",          "Call Authentication Method",
    "Call Home Secondary IP Addr", "Call Home Secondary Phone #",
    "Library Switch Port #",       "Call Home Threshold Timeout",
    "Call Home Heartbeat Interval", "Call Home User ID",
    "Master Console Host Data",    "Master Console Host Name",
    "Master Console Lib Data",
};

// The Get step of the authentication method, matching its row in kGetTexts.
constexpr int kGetAuthStep = 8;
constexpr int kSetAuthStep = 9;
// The Set step of the user ID, after which the job ends when there is no master console.
constexpr int kSetUserIdStep = 15;
// The last of the 19 Set steps, which is where the job's result is fixed.
constexpr int kSetLastStep = 18;

}  // namespace

// --- frame models -------------------------------------------------------------------

CMurPxJob_GetInstalledAllFrameModel::CMurPxJob_GetInstalledAllFrameModel(CMurPxJobHost& host)
    : CMurPxJob(host), frames_(std::min<int>(host.Config().numDriveFrames, kMaxFrames)) {
  // frames_ was capped at kMaxFrames above, so the frame records indexed in ProcessOutput stay
  // within that count.
  SetProgressText(QStringLiteral("Retrieving frame model ..."));
  SetProgressCaption(QStringLiteral("Retrieve Frame Model Progress"));
}

int CMurPxJob_GetInstalledAllFrameModel::GetPercent() {
  // This guards the zero-frame case; with 3 of 4 frames read, it returns 75.
  return frames_ == 0 ? 0 : static_cast<int>(models_.size()) * 100 / frames_;
}

int CMurPxJob_GetInstalledAllFrameModel::BuildTask() {
  // Frames are numbered from 1, and models_ counts the frames already read, so the first task asks
  // for frame 1.
  const int frame = static_cast<int>(models_.size()) + 1;
  // With frames_ at 0 the job ends on its first build without sending anything.
  if (frame > frames_) return kJobOver;
  return StoreTaskInput(tovreq::GetInstalledFrameVPD(static_cast<uint8_t>(frame))) ? kJobSend : kJobOver;
}

int CMurPxJob_GetInstalledAllFrameModel::ProcessOutput(std::span<const uint8_t> output) {
  if (TaskFailed()) return kJobOver;
  const std::optional<tovreq::FrameVpd> vpd = tovreq::ReadFrameVpd(output);
  if (!vpd) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  // The record index is the frame number minus 1, the same as models_.size() before the push
  // below.
  SFrameInfo& f = Doc().Config().frames[models_.size()];
  f.known = true;
  f.machineType = vpd->machineType;
  f.model = vpd->model;
  f.serial = vpd->serial;
  models_.push_back(vpd->model);
  return static_cast<int>(models_.size()) < frames_ ? kJobNothing : kJobSend;
}

// --- the configuration ------------------------------------------------------------------

CMurPxJob_CallHomeConfig::CMurPxJob_CallHomeConfig(CMurPxJobHost& host)
    : CMurPxJob(host), level_(host.Config().firmwareLevel) {}

// Below returns true when CompareLevel ranks the library's level under the given one.
bool CMurPxJob_CallHomeConfig::Below(const char* level) const { return CompareLevel(level_, level) < 0; }

CMurPxJob_GetCallHomeConfig::CMurPxJob_GetCallHomeConfig(CMurPxJobHost& host)
    : CMurPxJob_CallHomeConfig(host) {
  SetProgressText(QStringLiteral("Retrieving remote sevice configuration ..."));
}

int CMurPxJob_GetCallHomeConfig::BuildTask() {
  const int step = GetStep();
  // Below the auth-method level this step sends nothing, so ProcessOutput has no answer to read
  // for it.
  if (step == kGetAuthStep && Below(level::kCallHomeAuthMethod)) return kJobNothing;
  std::vector<uint8_t> in;
  if (const TextStep* t = TextStepOf(kGetTexts, step)) {
    in = tovreq::GetCallHomeText(t->item);
  } else {
    switch (step) {
      case 3: in = tovreq::GetCallHomeFlags(); break;
      case 5: in = tovreq::GetCallHomeIP(false); break;
      case 9: in = tovreq::GetCallHomeIP(true); break;
      case 12: in = tovreq::GetCallHomeValue(CallHomeValue::ThresholdTimeout); break;
      case 13:
        in = tovreq::GetCallHomeValue(Below(level::kCallHomeHeartbeat7000)
                                          ? CallHomeValue::HeartbeatInterval
                                          : CallHomeValue::HeartbeatInterval7000);
        break;
      case 15: in = tovreq::GetCallHomeHOVRHostData(); break;
      case 17: in = tovreq::GetCallHomeHOVRLibData(); break;
      default: return kJobOver;
    }
  }
  return StoreTaskInput(std::move(in)) ? kJobSend : kJobOver;
}

int CMurPxJob_GetCallHomeConfig::ProcessOutput(std::span<const uint8_t> out) {
  if (TaskFailed()) return kJobOver;
  const int step = GetStep();
  bool read = false;
  if (const TextStep* t = TextStepOf(kGetTexts, step)) {
    if (auto text = tovreq::ReadCallHomeText(t->item, out)) {
      // This writes the text into whichever record member the table row points to.
      record_.*(t->field) = std::move(*text);
      read = true;
    }
  } else {
    switch (step) {
      case 3:
        if (auto f = tovreq::ReadCallHomeFlags(out)) {
          // The flags answer uses 0 for off, which is why these are stored inverted as "disabled"
          // booleans.
          record_.callHomeDisabled = f->callHome == 0;
          record_.callInDisabled = f->callIn == 0;
          record_.wtiSwitch = f->wtiSwitch;
          record_.heartbeatDisabled = f->heartbeatDisabled;
          record_.masterConsole = f->masterConsole;
          read = true;
        }
        break;
      case 5:
      case 9:
        if (auto ip = tovreq::ReadCallHomeIP(out)) {
          (step == 5 ? record_.primaryIp : record_.secondaryIp) = *ip;
          read = true;
        }
        break;
      case 12:
      case 13:
        if (auto v = tovreq::ReadCallHomeValue(out)) {
          (step == 12 ? record_.thresholdTimeoutMs : record_.heartbeatIntervalMs) = *v;
          read = true;
        }
        break;
      case 15:
        if (auto h = tovreq::ReadCallHomeHOVRHostData(out)) {
          record_.consoleHost = *h;
          read = true;
        }
        break;
      case 17:
        if (auto d = tovreq::ReadCallHomeHOVRLibData(out)) {
          record_.consoleLib = *d;
          // The port is "a" or "b"; anything else is taken as "a".
          if (d->port != 1 && d->port != 2) record_.consoleLib.port = 1;
          read = true;
        }
        break;
      default: break;
    }
  }
  // A read that fails, including a step the switch does not know, ends the job with
  // kDebInvalidData.
  if (!read) {
    SetResult(tov::kDebInvalidData);
    return kJobOver;
  }
  return kJobSend;
}

CMurPxJob_SetCallHomeConfig::CMurPxJob_SetCallHomeConfig(CMurPxJobHost& host, const CallHomeRecord& record)
    : CMurPxJob_CallHomeConfig(host) {
  // The job works on its own copy of the record, which Record() exposes.
  record_ = record;
  SetProgressText(QStringLiteral("Setting remote sevice configuration ..."));
}

int CMurPxJob_SetCallHomeConfig::BuildTask() {
  const int step = GetStep();
  if (step == kSetAuthStep && Below(level::kCallHomeAuthMethod)) return kJobNothing;
  const CallHomeRecord& r = record_;
  std::vector<uint8_t> in;
  if (const TextStep* t = TextStepOf(kSetTexts, step)) {
    in = tovreq::SetCallHomeText(t->item, r.*(t->field));
  } else {
    switch (step) {
      case 0: in = tovreq::SetCallHomeHOVR(r.masterConsole != 0); break;
      case 3:
        in = tovreq::SetCallHomeFlags(r.callHomeDisabled ? 0 : 1, r.callInDisabled ? 0 : 1, r.wtiSwitch,
                                      r.heartbeatDisabled);
        break;
      case 6: in = tovreq::SetCallHomeIP(false, r.primaryIp); break;
      case 10: in = tovreq::SetCallHomeIP(true, r.secondaryIp); break;
      case 13: in = tovreq::SetCallHomeValue(CallHomeValue::ThresholdTimeout, r.thresholdTimeoutMs); break;
      case 14:
        in = tovreq::SetCallHomeValue(Below(level::kCallHomeHeartbeat7000)
                                          ? CallHomeValue::HeartbeatInterval
                                          : CallHomeValue::HeartbeatInterval7000,
                                      r.heartbeatIntervalMs);
        break;
      case 16: in = tovreq::SetCallHomeHOVRHostData(r.consoleHost); break;
      // The last argument selects the newer library-data form from the R8A level on.
      case 18: in = tovreq::SetCallHomeHOVRLibData(r.consoleLib, !Below(level::kCallHomeLibDataR8A)); break;
      default: return kJobOver;
    }
  }
  return StoreTaskInput(std::move(in)) ? kJobSend : kJobOver;
}

int CMurPxJob_SetCallHomeConfig::ProcessOutput(std::span<const uint8_t>) {
  ClearTaskInput();
  const int step = GetStep();
  const TovResult status = GetResult();
  if (status != 0) {
    // Each item is reported on its own, and the next is still written.
    Doc().AddMessage(QStringLiteral("Failed to set %1. ").arg(QLatin1String(kSetStepNames[step])) +
                     ResultLine(status));
    // Only the first failure is kept: if step 2 fails with X and step 7 with Y, the job ends with
    // X.
    if (firstFailure_ == 0) firstFailure_ = status;
  }
  // Without the master console, the console host data, host name and library data steps are never
  // written.
  if (step == kSetUserIdStep && record_.masterConsole == 0) {
    Doc().AddMessage(QStringLiteral("Setting of Master Console Options skipped."));
    SetResult(firstFailure_);
    return kJobOver;
  }
  // The job fails when any item failed, not only when the last one did.
  if (step == kSetLastStep) SetResult(firstFailure_);
  return kJobSend;
}
