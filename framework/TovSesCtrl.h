// The session-control task family (17): a socket client identifies itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/TovTask.h"

/// TaskID of CTovSesCtrl_Connect_Identify.
constexpr uint16_t kTovTaskIdConnectIdentify = 1;
/// Connect_Identify input: header, client name length n (16 bits) at 12, the
/// name (n characters and a zero) at 14; n + 15 bytes.
constexpr size_t kTovOffClientNameLength = 12;
constexpr size_t kTovOffClientName = 14;
/// Connect_Identify output: header (17, 1, 0, 0) and the session id at 12.
constexpr size_t kTovOffSessionId = 12;
constexpr size_t kTovConnectIdentifyOutputSize = 16;

/// TaskID of CTovSesCtrl_SetTimeouts.
constexpr uint16_t kTovTaskIdSetTimeouts = 2;
/// SetTimeouts input and output: header, then the command, response and log
/// time-outs in ms (32 bits each) at 12, 16 and 20; 24 bytes.
constexpr size_t kTovOffTimeouts = 12;
constexpr size_t kTovSetTimeoutsSize = 24;

/// Family 17's factory table (built in).
extern const STovTaskEntry kTovSesCtrlTaskTable[];

/// Tells the session who its socket client is: the client name and process
/// id go into the session, the session id into the output; notification 5.
/// Runs on the pipe worker thread.
class CTovSesCtrl_Connect_Identify : public CTovSesCtrl {
 public:
  CTovSesCtrl_Connect_Identify(CTovCtrlSession* session, const uint8_t* record, size_t length);
  const char* GetClassName() const override { return "CTovSesCtrl_Connect_Identify"; }
  const char* GetTaskName() const override { return "Connect_Identify"; }
  /// 0; kInvalidDataSize (also in the output's Status) when the name does not fit
  /// the record or there is no session.
  TovResult Execute() override;
};

/// Sets the time-outs of the client's own session, as the GUI raises its
/// session's around long operations (an NVRAM backup, a large log, a
/// restore): each value in ms, 0 for the debug control's own. They hold for
/// every later request of this session and end with it. The output carries
/// the time-outs now in effect. Input shorter than 24 bytes: Status
/// kInvalidDataSize, nothing changed. Runs on the pipe worker thread.
class CTovSesCtrl_SetTimeouts : public CTovSesCtrl {
 public:
  CTovSesCtrl_SetTimeouts(CTovCtrlSession* session, const uint8_t* record, size_t length);
  const char* GetClassName() const override { return "CTovSesCtrl_SetTimeouts"; }
  const char* GetTaskName() const override { return "SetTimeouts"; }
  /// 0 (the outcome is in the output's Status); kDebNoOutput without output.
  TovResult Execute() override;
};

/// Builds a SetTimeouts input record.
std::vector<uint8_t> TovMakeSetTimeouts(uint32_t command, uint32_t response, uint32_t getLog);

/// Builds a Connect_Identify input record for a client name and process id.
std::vector<uint8_t> TovMakeConnectIdentify(const std::string& clientName, uint32_t processId);
