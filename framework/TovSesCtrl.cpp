#include "framework/TovSesCtrl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/TovSession.h"

const STovTaskEntry kTovSesCtrlTaskTable[] = {
    {kTovTaskTypeSesCtrl, kTovTaskIdConnectIdentify, TovNewTask<CTovSesCtrl_Connect_Identify>},
    {kTovTaskTypeSesCtrl, 0, nullptr},
};

CTovSesCtrl_Connect_Identify::CTovSesCtrl_Connect_Identify(CTovCtrlSession* session,
                                                           const uint8_t* record, size_t length)
    : CTovSesCtrl(session, record, length) {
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
  session->SetClientName(std::string(name, strnlen(name, n)));
  session->SetProcessId(TovRecProcessID(In()));
  PutLe32(out + kTovOffSessionId, static_cast<uint32_t>(session->GetSessionId()));
  session->OnIdentified();
  return 0;
}

std::vector<uint8_t> TovMakeConnectIdentify(const std::string& clientName, uint32_t processId) {
  const size_t n = std::min<size_t>(clientName.size(), 0xFFFF);
  std::vector<uint8_t> rec(kTovOffClientName + n + 1, 0);
  TovPutRecordHeader(rec.data(), kTovTaskTypeSesCtrl, kTovTaskIdConnectIdentify, processId, 0);
  PutLe16(rec.data() + kTovOffClientNameLength, static_cast<uint16_t>(n));
  std::memcpy(rec.data() + kTovOffClientName, clientName.data(), n);
  return rec;
}
