// Tasks: one operation on the library (or a local one), created from an input
// record by the task factory, executed once on a session's task processor
// thread, leaving an output record whose Status is the operation's result.
// Families: 17 session control (CTovSesCtrl), 18 debug port I/O (CTovDebTask),
// 19 library tasks (CTovLibTask).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "framework/TovBase.h"
#include "framework/TovBytes.h"
#include "framework/TovResult.h"

class CTovCtrlSession;
class CTovDebCtrl;
class CTovDebCtrlProperty;
class CTovDebPort;
class CTovDebPacket;

// ---------------------------------------------------------------------------
// Record header: the first 12 bytes of every task input and output record,
// little-endian; family 18 adds CmdPresponse and DataResponse and its payload
// starts at byte 14.

constexpr uint16_t kTovTaskTypeSesCtrl = 17;
constexpr uint16_t kTovTaskTypeDebug = 18;
constexpr uint16_t kTovTaskTypeLibrary = 19;

constexpr size_t kTovOffTaskType = 0;
constexpr size_t kTovOffTaskID = 2;
constexpr size_t kTovOffProcessID = 4;
constexpr size_t kTovOffStatus = 8;
constexpr size_t kTovOffCmdPresponse = 12;
constexpr size_t kTovOffDataResponse = 13;
/// Header length of families 17 and 19 (and of any record's common part).
constexpr size_t kTovRecordHeaderSize = 12;
/// Header length of family 18; its payload begins here.
constexpr size_t kTovDebHeaderSize = 14;
/// CmdPresponse / DataResponse value meaning "no primitive".
constexpr uint8_t kTovNoPrimitive = 0xFF;

inline uint16_t TovRecTaskType(const uint8_t* rec) { return Le16(rec + kTovOffTaskType); }
inline uint16_t TovRecTaskID(const uint8_t* rec) { return Le16(rec + kTovOffTaskID); }
inline uint32_t TovRecProcessID(const uint8_t* rec) { return Le32(rec + kTovOffProcessID); }
inline uint32_t TovRecStatus(const uint8_t* rec) { return Le32(rec + kTovOffStatus); }
inline void TovPutRecStatus(uint8_t* rec, uint32_t status) { PutLe32(rec + kTovOffStatus, status); }

/// Writes the 12-byte common header.
inline void TovPutRecordHeader(uint8_t* rec, uint16_t taskType, uint16_t taskId,
                               uint32_t processId = 0, uint32_t status = 0) {
  PutLe16(rec + kTovOffTaskType, taskType);
  PutLe16(rec + kTovOffTaskID, taskId);
  PutLe32(rec + kTovOffProcessID, processId);
  PutLe32(rec + kTovOffStatus, status);
}

/// Writes the 14-byte header of a family-18 input: TaskType 18, the TaskID,
/// ProcessID 0, Status 0, CmdPresponse and DataResponse 0xFF.
inline void TovPutDebInputHeader(uint8_t* rec, uint16_t taskId) {
  TovPutRecordHeader(rec, kTovTaskTypeDebug, taskId);
  rec[kTovOffCmdPresponse] = kTovNoPrimitive;
  rec[kTovOffDataResponse] = kTovNoPrimitive;
}

/// A zeroed family-18 input record of 14 + payloadSize bytes with its header
/// written. For jobs, tests and parent tasks building child inputs. Throws
/// std::bad_alloc like any vector.
std::vector<uint8_t> TovMakeDebInput(uint16_t taskId, size_t payloadSize);

/// Header length of a family: 14 for 18, else 12.
inline size_t TovHeaderSize(uint16_t taskType) {
  return taskType == kTovTaskTypeDebug ? kTovDebHeaderSize : kTovRecordHeaderSize;
}

/// Appends the trace dump of a record header to text
/// ("  TaskType,TaskID,ProcessID,Status: ..." and, when debugFamily is set,
/// "  CmdPresponse,DataResponse: ..."). Returns the header length (12, or 14
/// with debugFamily), or 0 and appends nothing when the record is missing or
/// shorter than its header.
size_t TovDumpRecordHeader(std::string& text, const uint8_t* rec, size_t size, bool debugFamily);

// ---------------------------------------------------------------------------
// CTovTask

/// The base of every task. A task owns its input copy, its output record and,
/// while they run, its child tasks. It lives on its session's task processor
/// thread from creation to destruction; nothing in it is locked.
///
/// Derived command classes: give the constructor signature
/// (CTovCtrlSession*, const uint8_t* record, size_t length), override
/// GetClassName, GetTaskName and Execute, allocate the output with
/// AllocOutput (in the constructor for fixed sizes, in Execute for sizes that
/// depend on the reply) and list the class in their family's table with
/// TovNewTask<Class>.
class CTovTask : public CTovBase {
 public:
  /// Copies length bytes of record (the whole record as the client gave it).
  /// Throws std::bad_alloc when the copy cannot be made; TovNewTask turns that
  /// into "no task".
  CTovTask(CTovCtrlSession* session, const uint8_t* record, size_t length);
  /// Frees the input copy and the output record. The session (or the parent
  /// task that ran it as a child) destroys it.
  ~CTovTask() override;

  // GetClassName stays abstract: every task names its class.
  /// The session's logger (not owned); none without a session. Any thread.
  CTovLogger* GetLogger() override;
  /// The trace level of a channel, as in CTovBase.
  int GetLogLevel(int channel) override;
  /// The session's flag; 1 without a session.
  virtual int GetSessionFlag();
  /// Short name for traces, for example "GetLog". Constant text.
  virtual const char* GetTaskName() const = 0;
  /// Runs the task once on the processor thread (or on its parent's thread,
  /// as a child). Returns 0 or a port-level failure (1460 time-out,
  /// kCancelRequested, kPortLost); the outcome goes to the output's Status.
  virtual TovResult Execute() = 0;
  /// Bytes of the input copy.
  virtual size_t GetInputSize() const;
  /// Bytes of the output record (0 before it is allocated).
  virtual size_t GetOutputSize() const;
  /// The input copy, owned by the task; never null (an empty record gives a
  /// pointer to zero bytes).
  virtual const uint8_t* GetInput() const;
  /// The output record, owned by the task; null before allocation. Valid
  /// until the task is destroyed or reallocates it.
  virtual const uint8_t* GetOutput() const;
  /// Appends the input header dump to text; returns the header length.
  virtual size_t DumpInputHeader(std::string& text) const;
  /// The same for the output.
  virtual size_t DumpOutputHeader(std::string& text) const;
  /// Bytes of the progress record; GetOutputSize by default.
  virtual size_t GetProgressSize() const;
  /// The progress record (owned by the task); GetOutput by default. Read by
  /// the client inside notification 3, on the processor thread.
  virtual const uint8_t* GetProgress() const;
  /// A child reported progress; the answer goes back to the child (1 = the
  /// user asked to cancel). Base: 0. The child's thread.
  virtual int OnChildProgress(CTovTask* child);

  /// The task's session (none for a task made without one).
  CTovCtrlSession* GetSession() const { return session_; }
  /// The task that created this one as a child, or none.
  CTovTask* GetParent() const { return parent_; }
  uint16_t GetTaskType() const;
  uint16_t GetTaskID() const;
  /// The output's Status; kDebNoOutput ("Output buffer can not be
  /// created.") while there is no output. For parents reading a child.
  TovResult GetStatus() const;
  /// Bytes 12 and 13 of a family-18 output; 0xFF (none) while the output is
  /// shorter.
  uint8_t GetCmdPresponse() const;
  uint8_t GetDataResponse() const;

  /// Creates a child task from record with this task's session; the caller
  /// owns it, runs its Execute on this thread, reads its output and lets it
  /// go. None for an unknown family or TaskID or (traced "Failed to create
  /// child task." with 14) when memory runs out.
  std::unique_ptr<CTovTask> CreateChildTask(const uint8_t* record, size_t length);
  std::unique_ptr<CTovTask> CreateChildTask(const std::vector<uint8_t>& record) {
    return CreateChildTask(record.data(), record.size());
  }

  /// Reports progress: to the parent's OnChildProgress when this is a child,
  /// else as the session's progress notification (3). Returns the answer
  /// (1 = cancel asked); 0 without parent and session.
  int ReportProgress();

  /// Writes the creation trace at level 7 with the task name and the input
  /// dump. Called by the factory once the object is complete.
  void TraceCreated();

 protected:
  /// The input copy and its length (header included).
  const uint8_t* In() const { return GetInput(); }
  size_t InSize() const { return input_.size(); }
  bool InputHas(size_t n) const { return input_.size() >= n; }

  /// (Re)allocates the output record with n bytes, all zero but the header:
  /// TaskType, TaskID and ProcessID of the input, Status 0 and, for family 18,
  /// CmdPresponse and DataResponse 0xFF. Returns the record, or null (traced
  /// with 14) when memory runs out; the previous record is then kept.
  uint8_t* AllocOutput(size_t n);
  /// Resizes the output keeping its bytes (new bytes zero); allocates it with
  /// a header first when there is none. Null (traced with 14) on failure, the
  /// record unchanged.
  uint8_t* ResizeOutput(size_t n);
  /// The output record for writing; null before allocation.
  uint8_t* Out() { return output_.empty() ? nullptr : output_.data(); }
  /// Stores status in the output's Status (nothing without an output).
  void SetStatus(TovResult status);
  /// Stores the primitives of a family-18 output (bytes 12 and 13).
  void SetCmdPresponse(uint8_t code);
  void SetDataResponse(uint8_t code);

  /// Creation text with one %s for the task name; families set their own.
  const char* createdFormat_ = "Task '%s' is being created.\n";

 private:
  friend CTovTask* CreateTask(CTovCtrlSession*, const uint8_t*, size_t, TovResult*);

  CTovTask* parent_ = nullptr;
  CTovCtrlSession* session_ = nullptr;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> output_;
};

// ---------------------------------------------------------------------------
// Family bases

/// Base of family 18, the debug port I/O tasks. Adds the port access every
/// command needs and the family-18 header dumps. Runs on the processor thread.
class CTovDebTask : public CTovTask {
 public:
  CTovDebTask(CTovCtrlSession* session, const uint8_t* record, size_t length);

  size_t DumpInputHeader(std::string& text) const override;
  size_t DumpOutputHeader(std::string& text) const override;

  /// Writes a packet to the debug port (its LENGTH + 3 image bytes), traced on
  /// the port channel. kPortNotOpen when the session has no open port,
  /// kPortLost when its line is lost.
  TovResult SendPacket(const CTovDebPacket& packet);
  /// Waits up to timeoutMs for the oldest received packet, which the caller
  /// then owns (invalid frames only with invalidFrames; see
  /// CTovDebPort::WaitForPacket). 1460 on time-out, kCancelRequested when
  /// the session is closed, kPortLost when the line is lost, kPortNotOpen
  /// without a port.
  TovResult ReceivePacket(uint32_t timeoutMs, std::unique_ptr<CTovDebPacket>* packet,
                          bool invalidFrames = false);
  /// Sends the primitive code through a CTovDebTask_SendPrimitive (1070)
  /// child; its result is ignored.
  void SendReplyPrimitive(uint8_t code);

  /// Creates and executes a child on this thread: kDebChildNotCreated
  /// (traced) when the child cannot be created, else the child's Execute
  /// result. *child receives the child
  /// in either case of creation so its output can be read.
  TovResult RunChildTask(const uint8_t* record, size_t length, std::unique_ptr<CTovTask>* child);
  TovResult RunChildTask(const std::vector<uint8_t>& record, std::unique_ptr<CTovTask>* child) {
    return RunChildTask(record.data(), record.size(), child);
  }

  /// Checks that the input holds at least need bytes. If not: traces the
  /// fault with kDebInvalidInput, makes sure a 14-byte output exists, stores
  /// that code in it and returns false.
  bool RequireInput(size_t need);

  /// The debug control property of the session, or none.
  CTovDebCtrlProperty* GetDebProperty();
  /// Time-outs in ms: those the session's client asked for, else the
  /// property's (its defaults without one).
  uint32_t GetCommandTimeout();
  uint32_t GetResponseTimeout();
  uint32_t GetLogTimeout();
  uint32_t GetOperatorPanelDelay();
  /// Sets the property's first three time-outs; kIncorrectState without a
  /// property.
  TovResult SetTimeouts(uint32_t command, uint32_t response, uint32_t getLog);

  /// The session's client time-out (0 command, 1 response, 2 log), 0 when
  /// none was asked for.
  uint32_t ClientTimeout(int which);

  /// The session's debug port (none outside a debug control session).
  CTovDebPort* GetDebPort();
};

/// Base of family 17, the session-control tasks.
class CTovSesCtrl : public CTovTask {
 public:
  CTovSesCtrl(CTovCtrlSession* session, const uint8_t* record, size_t length);
};

/// Base of family 19, the library tasks (none are built into this program).
class CTovLibTask : public CTovTask {
 public:
  CTovLibTask(CTovCtrlSession* session, const uint8_t* record, size_t length);
};

// ---------------------------------------------------------------------------
// Factory

/// Creates a task of one class from (session, record, length); null when
/// memory runs out.
using TovTaskCreator = CTovTask* (*)(CTovCtrlSession* session, const uint8_t* record,
                                     size_t length);

/// One factory table entry; a table ends with an entry whose TaskID is 0.
struct STovTaskEntry {
  uint16_t TaskType;
  uint16_t TaskID;
  TovTaskCreator Create;
};

/// new T(args...), or null when memory runs out. (Plain new with a catch
/// rather than nothrow new, so that a program's own operator new is used
/// for both halves.)
template <class T, class... Args>
T* TovNewOrNull(Args&&... args) {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

/// The creator for class T, for factory tables: {18, 1031, TovNewTask<X>}.
template <class T>
CTovTask* TovNewTask(CTovCtrlSession* session, const uint8_t* record, size_t length) {
  return TovNewOrNull<T>(session, record, length);
}

/// Hands a family's table to the factory (17, 18 or 19; others are ignored).
/// Called once at start-up, before any session exists, by whoever owns the
/// family (commands/ registers 18). The table must live for the process.
/// null unregisters. Family 17 has its built-in table until replaced.
void TovSetTaskTable(uint16_t taskType, const STovTaskEntry* table);
/// The registered table of a family, or null.
const STovTaskEntry* TovGetTaskTable(uint16_t taskType);

/// Creates the task a record asks for: the family's table, first entry with
/// the record's TaskID. None (with *result kIncorrectState) for a record shorter
/// than 12 bytes, an unknown family or TaskID; none with 14 when memory runs
/// out. The caller owns the task. Any thread.
CTovTask* CreateTask(CTovCtrlSession* session, const uint8_t* record, size_t length,
                     TovResult* result = nullptr);

/// TaskID of CTovDebTask_SendPrimitive, which SendReplyPrimitive runs.
constexpr uint16_t kTovTaskIdSendPrimitive = 1070;
