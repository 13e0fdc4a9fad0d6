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

/// Family 17's factory table (built in; TaskID 1 only).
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

/// Builds a Connect_Identify input record for a client name and process id.
std::vector<uint8_t> TovMakeConnectIdentify(const std::string& clientName, uint32_t processId);
