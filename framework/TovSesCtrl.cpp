/*
 * Implements the two session-control tasks and the builders for their input records. Each task's
 * constructor allocates a fixed-size output. Execute writes a family-17 header into that output
 * before it reads the client's record, so even a rejected request has a well-formed reply to carry
 * its Status. Connect_Identify copies the client name and process id into the session, writes back
 * the session id and raises the identified notification. SetTimeouts stores the three client
 * time-outs in the session and echoes the values now in effect. TovMakeConnectIdentify and
 * TovMakeSetTimeouts build records in the layout these Execute methods parse.
 */
#include "framework/TovSesCtrl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/TovDebCtrl.h"
#include "framework/TovSession.h"

// Maps each session-control TaskID to the factory for its task class; the table closes with an
// entry of TaskID 0 and a null factory.
const STovTaskEntry kTovSesCtrlTaskTable[] = {
    {kTovTaskTypeSesCtrl, kTovTaskIdConnectIdentify, TovNewTask<CTovSesCtrl_Connect_Identify>},
    {kTovTaskTypeSesCtrl, kTovTaskIdSetTimeouts, TovNewTask<CTovSesCtrl_SetTimeouts>},
    {kTovTaskTypeSesCtrl, 0, nullptr},
};

CTovSesCtrl_Connect_Identify::CTovSesCtrl_Connect_Identify(CTovCtrlSession* session,
                                                           const uint8_t* record, size_t length)
    : CTovSesCtrl(session, record, length) {
  // 16 bytes: the record header, then the 32-bit session id written at offset 12.
  AllocOutput(kTovConnectIdentifyOutputSize);
}

TovResult CTovSesCtrl_Connect_Identify::Execute() {
  uint8_t* out = Out();
  if (out == nullptr) return tov::kDebNoOutput;
  // The output is the server's answer, not an echo of the client's process.
  TovPutRecordHeader(out, kTovTaskTypeSesCtrl, kTovTaskIdConnectIdentify, 0, 0);
  CTovCtrlSession* session = GetSession();
  // The name length comes from the client: it must fit inside what arrived.
  const size_t n = InputHas(kTovOffClientName) ? Le16(In() + kTovOffClientNameLength) : 0;
  if (session == nullptr || !InputHas(kTovOffClientName) || InSize() - kTovOffClientName < n) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kInvalidDataSize,
              "Client name does not fit the Connect_Identify record.");
    SetStatus(tov::kInvalidDataSize);
    return tov::kInvalidDataSize;
  }
  const char* name = reinterpret_cast<const char*>(In() + kTovOffClientName);
  // strnlen stops at the first zero within the n bytes, so the trailing zero the builder adds is
  // not needed here, and an embedded zero shortens the name.
  session->SetClientName(std::string(name, strnlen(name, n)));
  session->SetProcessId(TovRecProcessID(In()));
  // The session id is cut to 32 bits to fit the output field.
  PutLe32(out + kTovOffSessionId, static_cast<uint32_t>(session->GetSessionId()));
  // Called last, so whoever receives the identified notification already finds the name, the
  // process id and the reply in place.
  session->OnIdentified();
  return 0;
}

CTovSesCtrl_SetTimeouts::CTovSesCtrl_SetTimeouts(CTovCtrlSession* session, const uint8_t* record,
                                                 size_t length)
    : CTovSesCtrl(session, record, length) {
  AllocOutput(kTovSetTimeoutsSize);
}

TovResult CTovSesCtrl_SetTimeouts::Execute() {
  uint8_t* out = Out();
  if (out == nullptr) return tov::kDebNoOutput;
  TovPutRecordHeader(out, kTovTaskTypeSesCtrl, kTovTaskIdSetTimeouts, 0, 0);
  CTovCtrlSession* session = GetSession();
  if (session == nullptr || !InputHas(kTovSetTimeoutsSize)) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kInvalidDataSize,
              "SetTimeouts record too short.");
    SetStatus(tov::kInvalidDataSize);
    // Returns 0 even on failure, because the outcome travels in the output's Status;
    // ProcessSessionControl sends a reply only when Execute returns 0.
    return 0;
  }
  const uint8_t* in = In() + kTovOffTimeouts;
  // The three values sit at offsets 12, 16 and 20. They are stored as given, so zeros stay zeros
  // in the session.
  session->SetClientTimeouts(Le32(in), Le32(in + 4), Le32(in + 8));
  // What now holds: the client's values, the debug control's elsewhere.
  auto* property = dynamic_cast<CTovDebCtrlProperty*>(session->GetProperty());
  // Without a CTovDebCtrlProperty behind the session the fallback is 0, so a client value of 0 is
  // then echoed as 0.
  const uint32_t own[3] = {property != nullptr ? property->GetCommandTimeout() : 0,
                           property != nullptr ? property->GetResponseTimeout() : 0,
                           property != nullptr ? property->GetLogTimeout() : 0};
  for (int i = 0; i < 3; ++i) {
    const uint32_t t = session->GetClientTimeout(i);
    // Example: the client sends 0, 60000, 0 and the property reports a command time-out of 30000.
    // The output then holds 30000, 60000 and the property's log time-out.
    PutLe32(out + kTovOffTimeouts + 4 * i, t != 0 ? t : own[i]);
  }
  TOV_TRACE(kTovChannelFlow, kTovLevelTask, 0,
            TovFormat("Session time-outs: command %u ms, response %u ms, log %u ms.",
                      Le32(out + 12), Le32(out + 16), Le32(out + 20)));
  return 0;
}

std::vector<uint8_t> TovMakeSetTimeouts(uint32_t command, uint32_t response, uint32_t getLog) {
  std::vector<uint8_t> rec(kTovSetTimeoutsSize, 0);
  TovPutRecordHeader(rec.data(), kTovTaskTypeSesCtrl, kTovTaskIdSetTimeouts, 0, 0);
  PutLe32(rec.data() + kTovOffTimeouts, command);
  PutLe32(rec.data() + kTovOffTimeouts + 4, response);
  PutLe32(rec.data() + kTovOffTimeouts + 8, getLog);
  return rec;
}

std::vector<uint8_t> TovMakeConnectIdentify(const std::string& clientName, uint32_t processId) {
  const size_t n = std::min<size_t>(clientName.size(), 0xFFFF);
  // n + 15 bytes: a 14-byte prefix, the name, and a zero that the zero-filled vector leaves at the
  // end. Names longer than 65535 characters are cut so that n fits the 16-bit length field.
  std::vector<uint8_t> rec(kTovOffClientName + n + 1, 0);
  // The process id goes into the header, where Connect_Identify reads it back through
  // TovRecProcessID.
  TovPutRecordHeader(rec.data(), kTovTaskTypeSesCtrl, kTovTaskIdConnectIdentify, processId, 0);
  PutLe16(rec.data() + kTovOffClientNameLength, static_cast<uint16_t>(n));
  std::memcpy(rec.data() + kTovOffClientName, clientName.data(), n);
  return rec;
}
