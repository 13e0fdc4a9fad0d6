/*
 * Builds task records and task objects. The record helpers write family-18 headers and append
 * header dumps to trace text. CTovTask keeps its own copy of the input and an output record whose
 * header is seeded from that input, and sends progress either to a parent task or to the session.
 * CTovDebTask adds debug-port packet I/O, child tasks run on the same thread, and time-out lookup.
 * The factory picks a table by the record's family and a creator by its TaskID; tables must be
 * registered before CreateTask can find them.
 */
#include "framework/TovTask.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>

#include "platform/Errors.h"
#include "framework/TovDebCtrl.h"
#include "framework/TovDebPort.h"
#include "framework/TovSesCtrl.h"
#include "framework/TovSession.h"


// ---------------------------------------------------------------------------
// Record helpers

std::vector<uint8_t> TovMakeDebInput(uint16_t taskId, size_t payloadSize) {
  // The whole record is zero-filled before the header is written, so the payload starts as zeros;
  // payloadSize 4 gives 18 bytes.
  std::vector<uint8_t> rec(kTovDebHeaderSize + payloadSize, 0);
  TovPutDebInputHeader(rec.data(), taskId);
  return rec;
}

size_t TovDumpRecordHeader(std::string& text, const uint8_t* rec, size_t size, bool debugFamily) {
  const size_t header = debugFamily ? kTovDebHeaderSize : kTovRecordHeaderSize;
  // Returning 0 and appending nothing lets TraceCreated tell a usable header from a short or
  // missing record.
  if (rec == nullptr || size < header) return 0;
  text += TovFormat("  TaskType,TaskID,ProcessID,Status: %02x,%02x,%08x,%08x\n",
                    TovRecTaskType(rec), TovRecTaskID(rec), TovRecProcessID(rec),
                    TovRecStatus(rec));
  // Only family 18 has bytes 12 and 13, so only its dump adds the primitive line.
  if (debugFamily) {
    text += TovFormat("  CmdPresponse,DataResponse: %02x,%02x", rec[kTovOffCmdPresponse],
                      rec[kTovOffDataResponse]);
  }
  return header;
}

// ---------------------------------------------------------------------------
// CTovTask

CTovTask::CTovTask(CTovCtrlSession* session, const uint8_t* record, size_t length)
    : session_(session) {
  // A null or empty record leaves input_ empty, so GetTaskType and GetTaskID then return 0.
  if (record != nullptr && length > 0) input_.assign(record, record + length);
}

CTovTask::~CTovTask() = default;

CTovLogger* CTovTask::GetLogger() {
  return session_ != nullptr ? session_->GetLogger() : nullptr;
}

int CTovTask::GetLogLevel(int channel) { return CTovBase::GetLogLevel(channel); }

int CTovTask::GetSessionFlag() { return session_ != nullptr ? session_->GetSessionFlag() : 1; }

size_t CTovTask::GetInputSize() const { return input_.size(); }
size_t CTovTask::GetOutputSize() const { return output_.size(); }

const uint8_t* CTovTask::GetInput() const {
  // A static zero byte keeps GetInput non-null even for an empty input, so callers can pair it
  // with size 0.
  static const uint8_t kNothing = 0;
  return input_.empty() ? &kNothing : input_.data();
}

// Unlike GetInput, this is null while there is no output, so TovDumpRecordHeader returns 0 for it.
const uint8_t* CTovTask::GetOutput() const { return output_.empty() ? nullptr : output_.data(); }

size_t CTovTask::DumpInputHeader(std::string& text) const {
  return TovDumpRecordHeader(text, GetInput(), GetInputSize(), false);
}

size_t CTovTask::DumpOutputHeader(std::string& text) const {
  return TovDumpRecordHeader(text, GetOutput(), GetOutputSize(), false);
}

size_t CTovTask::GetProgressSize() const { return GetOutputSize(); }
const uint8_t* CTovTask::GetProgress() const { return GetOutput(); }
int CTovTask::OnChildProgress(CTovTask*) { return 0; }

uint16_t CTovTask::GetTaskType() const {
  // Each field is read only when the copy covers it; a 3-byte input yields TaskType but TaskID 0.
  return input_.size() >= 2 ? TovRecTaskType(input_.data()) : 0;
}

uint16_t CTovTask::GetTaskID() const {
  return input_.size() >= 4 ? TovRecTaskID(input_.data()) : 0;
}

std::unique_ptr<CTovTask> CTovTask::CreateChildTask(const uint8_t* record, size_t length) {
  TovResult why = 0;
  // CreateTask fills why; only out-of-memory is traced, while an unknown family or TaskID returns
  // null silently.
  CTovTask* child = CreateTask(session_, record, length, &why);
  if (child == nullptr) {
    if (why == plat::kErrOutOfMemory) {
      TOV_TRACE(kTovChannelFlow, kTovLevelError, why, "Failed to create child task.");
    }
    return nullptr;
  }
  // Setting parent_ makes the child's ReportProgress go to this task rather than to the session.
  child->parent_ = this;
  return std::unique_ptr<CTovTask>(child);
}

int CTovTask::ReportProgress() {
  // A child's progress reaches the session only if the parent's OnChildProgress forwards it; the
  // base answers 0.
  if (parent_ != nullptr) return parent_->OnChildProgress(this);
  if (session_ != nullptr) return static_cast<int>(session_->NotifyProgress());
  return 0;
}

void CTovTask::TraceCreated() {
  // The early level check avoids formatting and dumping when detail tracing is off.
  if (GetLogLevel(kTovChannelFlow) < kTovLevelDetail) return;
  std::string text = TovFormat(createdFormat_, GetTaskName());
  const size_t header = DumpInputHeader(text);
  const size_t size = GetInputSize();
  // Only the bytes past the header are dumped; a 20-byte family-18 input dumps 6 payload bytes.
  if (header > 0 && size > header) {
    TOV_TRACE_DUMP(kTovChannelFlow, kTovLevelDetail, 0, text, GetInput() + header, size - header);
  } else {
    TOV_TRACE(kTovChannelFlow, kTovLevelDetail, 0, text);
  }
}

uint8_t* CTovTask::AllocOutput(size_t n) {
  // The new record is built in a local vector and swapped in only on success, so a failed
  // allocation keeps the previous output.
  std::vector<uint8_t> fresh;
  try {
    fresh.assign(n, 0);
  } catch (const std::bad_alloc&) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
              "Failed to allocate output record.");
    return nullptr;
  }
  // The output answers the input: same family, TaskID and client process.
  const size_t copy = std::min({n, input_.size(), size_t{8}});
  std::copy(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(copy), fresh.begin());
  // The family comes from the input, so a family-18 output gets 0xFF primitives even before
  // Execute sets any.
  if (GetTaskType() == kTovTaskTypeDebug) {
    if (n > kTovOffCmdPresponse) fresh[kTovOffCmdPresponse] = kTovNoPrimitive;
    if (n > kTovOffDataResponse) fresh[kTovOffDataResponse] = kTovNoPrimitive;
  }
  output_.swap(fresh);
  // With n = 0 the vector is empty and null is returned.
  return output_.empty() ? nullptr : output_.data();
}

uint8_t* CTovTask::ResizeOutput(size_t n) {
  // An empty output goes through AllocOutput so that the header is seeded from the input first.
  if (output_.empty()) return AllocOutput(n);
  try {
    // If vector::resize throws bad_alloc, the vector is left unchanged, which keeps the promise
    // that the record is untouched on failure.
    output_.resize(n, 0);
  } catch (const std::bad_alloc&) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, plat::kErrOutOfMemory,
              "Failed to grow output record.");
    return nullptr;
  }
  return output_.empty() ? nullptr : output_.data();
}

void CTovTask::SetStatus(TovResult status) {
  // Status is written only when the 12-byte header exists; otherwise the call does nothing.
  if (output_.size() >= kTovRecordHeaderSize) TovPutRecStatus(output_.data(), status);
}

void CTovTask::SetCmdPresponse(uint8_t code) {
  if (output_.size() > kTovOffCmdPresponse) output_[kTovOffCmdPresponse] = code;
}

void CTovTask::SetDataResponse(uint8_t code) {
  if (output_.size() > kTovOffDataResponse) output_[kTovOffDataResponse] = code;
}

uint8_t CTovTask::GetCmdPresponse() const {
  return output_.size() > kTovOffCmdPresponse ? output_[kTovOffCmdPresponse] : kTovNoPrimitive;
}

uint8_t CTovTask::GetDataResponse() const {
  return output_.size() > kTovOffDataResponse ? output_[kTovOffDataResponse] : kTovNoPrimitive;
}

TovResult CTovTask::GetStatus() const {
  if (output_.size() < kTovRecordHeaderSize) return tov::kDebNoOutput;
  return TovRecStatus(output_.data());
}

// ---------------------------------------------------------------------------
// Family bases

CTovDebTask::CTovDebTask(CTovCtrlSession* session, const uint8_t* record, size_t length)
    : CTovTask(session, record, length) {
  createdFormat_ = "Debug Port I/O task '%s' is being created.\n";
}

size_t CTovDebTask::DumpInputHeader(std::string& text) const {
  return TovDumpRecordHeader(text, GetInput(), GetInputSize(), true);
}

size_t CTovDebTask::DumpOutputHeader(std::string& text) const {
  return TovDumpRecordHeader(text, GetOutput(), GetOutputSize(), true);
}

CTovDebPort* CTovDebTask::GetDebPort() {
  // Only a session that is a CTovDebCtrl has a port; any other session yields null, which callers
  // report as kPortNotOpen.
  auto* ctrl = dynamic_cast<CTovDebCtrl*>(GetSession());
  return ctrl != nullptr ? ctrl->GetDebPort() : nullptr;
}

TovResult CTovDebTask::SendPacket(const CTovDebPacket& packet) {
  CTovDebPort* port = GetDebPort();
  const uint8_t* image = packet.GetImage();
  // The wire size comes from the LENGTH byte: image[1] = 5 gives 8 bytes to trace.
  const size_t size = static_cast<size_t>(image[1]) + 3;
  TovResult r = tov::kPortNotOpen;
  // A lost line is reported as kPortLost without attempting the write.
  if (port != nullptr) r = port->GetLostCode() != 0 ? tov::kPortLost : port->WritePacket(packet);
  const CTovRedactedBytes shown(image, size);
  if (r != 0) {
    TOV_TRACE_DUMP(kTovChannelPort, kTovLevelError, r, "Failed to send Debug Port packet.",
                   shown.data(), shown.size());
  } else {
    TOV_TRACE_DUMP(kTovChannelPort, kTovLevelTask, 0, "Sent Debug Port packet.", shown.data(),
                   shown.size());
  }
  return r;
}

TovResult CTovDebTask::ReceivePacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet,
                                     bool invalidFrames) {
  // The packet is reset first so a failed call never leaves a stale packet for the caller.
  packet->reset();
  CTovDebPort* port = GetDebPort();
  const TovResult r =
      port != nullptr ? port->WaitForPacket(timeoutMs, packet, invalidFrames) : tov::kPortNotOpen;
  if (r != 0 || *packet == nullptr) {
    // A success that delivers no packet is still treated as a failure, kBufferEmpty.
    const TovResult code = r != 0 ? r : tov::kBufferEmpty;
    TOV_TRACE(kTovChannelPort, kTovLevelError, code, "Failed to receive Debug Port packet.");
    return code;
  }
  const CTovRedactedBytes shown((*packet)->GetImage(), (*packet)->GetWireSize());
  TOV_TRACE_DUMP(kTovChannelPort, kTovLevelTask, 0, "Received Debug Port packet.", shown.data(),
                 shown.size());
  return 0;
}

void CTovDebTask::SendReplyPrimitive(uint8_t code) {
  // A 15-byte record: the 14-byte header with TaskID 1070, then the primitive code as the only
  // payload byte.
  std::array<uint8_t, kTovDebHeaderSize + 1> rec{};
  TovPutDebInputHeader(rec.data(), kTovTaskIdSendPrimitive);
  rec[kTovDebHeaderSize] = code;
  std::unique_ptr<CTovTask> child = CreateChildTask(rec.data(), rec.size());
  // The child's result and output are dropped; the unique_ptr destroys the child at the end of
  // scope.
  if (child != nullptr) child->Execute();
}

TovResult CTovDebTask::RunChildTask(const uint8_t* record, size_t length,
                                    std::unique_ptr<CTovTask>* child) {
  *child = CreateChildTask(record, length);
  if (*child == nullptr) {
    TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kDebChildNotCreated,
              "Child task can not be created.");
    return tov::kDebChildNotCreated;
  }
  return (*child)->Execute();
}

bool CTovDebTask::RequireInput(size_t need) {
  if (InputHas(need)) return true;
  TOV_TRACE(kTovChannelFlow, kTovLevelError, tov::kDebInvalidInput,
            TovFormat("Input record has %zu bytes, %zu needed.", InSize(), need));
  // A header-sized output is ensured so that Status can hold the fault; if that allocation fails,
  // SetStatus does nothing.
  if (GetOutputSize() < kTovDebHeaderSize) AllocOutput(kTovDebHeaderSize);
  SetStatus(tov::kDebInvalidInput);
  return false;
}

CTovDebCtrlProperty* CTovDebTask::GetDebProperty() {
  CTovCtrlSession* s = GetSession();
  return s != nullptr ? dynamic_cast<CTovDebCtrlProperty*>(s->GetProperty()) : nullptr;
}

uint32_t CTovDebTask::ClientTimeout(int which) {
  CTovCtrlSession* s = GetSession();
  return s != nullptr ? s->GetClientTimeout(which) : 0;
}

uint32_t CTovDebTask::GetCommandTimeout() {
  // Precedence is the client's non-zero value, then the property, then a fixed default. With no
  // client value and no property, the response time-out is 65000.
  if (const uint32_t t = ClientTimeout(0)) return t;
  CTovDebCtrlProperty* p = GetDebProperty();
  return p != nullptr ? p->GetCommandTimeout() : 1000;
}

uint32_t CTovDebTask::GetResponseTimeout() {
  if (const uint32_t t = ClientTimeout(1)) return t;
  CTovDebCtrlProperty* p = GetDebProperty();
  return p != nullptr ? p->GetResponseTimeout() : 65000;
}

uint32_t CTovDebTask::GetLogTimeout() {
  if (const uint32_t t = ClientTimeout(2)) return t;
  CTovDebCtrlProperty* p = GetDebProperty();
  return p != nullptr ? p->GetLogTimeout() : 65000;
}

// Unlike the other three, the panel delay has no client override.
uint32_t CTovDebTask::GetOperatorPanelDelay() {
  CTovDebCtrlProperty* p = GetDebProperty();
  return p != nullptr ? p->GetOperatorPanelDelay() : 1000;
}

TovResult CTovDebTask::SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog) {
  CTovDebCtrlProperty* p = GetDebProperty();
  // This changes the property, not the session's client time-outs, so non-zero client values still
  // win in the getters.
  if (p == nullptr) return tov::kIncorrectState;
  p->SetTimeouts(command, response, getLog);
  return 0;
}

CTovSesCtrl::CTovSesCtrl(CTovCtrlSession* session, const uint8_t* record, size_t length)
    : CTovTask(session, record, length) {
  createdFormat_ = "Session Control '%s' is being created.\n";
}

CTovLibTask::CTovLibTask(CTovCtrlSession* session, const uint8_t* record, size_t length)
    : CTovTask(session, record, length) {
  createdFormat_ = "Library task '%s' is being created.\n";
}

// ---------------------------------------------------------------------------
// Factory

namespace {

// Family 17 starts with its built-in table and the others start unregistered; atomics let
// registration and lookup happen on different threads.
struct FactoryTables {
  std::atomic<const STovTaskEntry*> sesCtrl{kTovSesCtrlTaskTable};
  std::atomic<const STovTaskEntry*> debug{nullptr};
  std::atomic<const STovTaskEntry*> library{nullptr};
};

FactoryTables& Tables() {
  static FactoryTables tables;
  return tables;
}

std::atomic<const STovTaskEntry*>* TableSlot(uint16_t taskType) {
  switch (taskType) {
    case kTovTaskTypeSesCtrl: return &Tables().sesCtrl;
    case kTovTaskTypeDebug: return &Tables().debug;
    case kTovTaskTypeLibrary: return &Tables().library;
    default: return nullptr;
  }
}

}  // namespace

void TovSetTaskTable(uint16_t taskType, const STovTaskEntry* table) {
  // Families other than 17, 18 and 19 have no slot, so their tables are ignored.
  if (auto* slot = TableSlot(taskType)) slot->store(table);
}

const STovTaskEntry* TovGetTaskTable(uint16_t taskType) {
  auto* slot = TableSlot(taskType);
  return slot != nullptr ? slot->load() : nullptr;
}

CTovTask* CreateTask(CTovCtrlSession* session, const uint8_t* record, size_t length,
                     TovResult* result) {
  TovResult dummy = 0;
  TovResult& why = result != nullptr ? *result : dummy;
  // Starting with kIncorrectState means every early return reports it; only success and
  // out-of-memory overwrite it.
  why = tov::kIncorrectState;
  if (record == nullptr || length < kTovRecordHeaderSize) return nullptr;
  const STovTaskEntry* table = TovGetTaskTable(TovRecTaskType(record));
  if (table == nullptr) return nullptr;
  const uint16_t id = TovRecTaskID(record);
  // The scan stops at the TaskID-0 terminator and the first matching entry wins; a match with a
  // null Create ends the search with no task.
  for (const STovTaskEntry* e = table; e->TaskID != 0; ++e) {
    if (e->TaskID != id) continue;
    if (e->Create == nullptr) return nullptr;
    CTovTask* task = e->Create(session, record, length);
    if (task == nullptr) {
      why = plat::kErrOutOfMemory;
      return nullptr;
    }
    why = 0;
    // The trace runs after construction completes, so GetTaskName and DumpInputHeader dispatch to
    // the derived class rather than to the base.
    task->TraceCreated();
    return task;
  }
  return nullptr;
}
