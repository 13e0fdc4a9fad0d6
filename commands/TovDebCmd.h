// CTovDebCmd: the common base of the command tasks of family 18. It keeps the
// body result (port-level failures) apart from the Status, makes sure an
// output record always exists to carry the Status, and offers the steps of
// the message layer (send a command or a message and judge its primitive,
// receive data, messages or a stream) as child tasks, so that the pattern
// classes and the command classes only say what differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/TovTask.h"
#include "commands/TovDebMessage.h"

/// Fails the running command with code, traced once here at the error level.
#define TOV_FAIL(code) Fail((code), __LINE__, __FILE__)
/// Fails the running command with a port-level code that also ends the body.
#define TOV_FAIL_BODY(code) FailBody((code), __LINE__, __FILE__)

/// Builds a CTovDebCmd::Identity for CTovDebTask_<Name>; the TaskID comes
/// from the task vocabulary (TovDebTaskIds.h).
#define TOV_DEB_IDENTITY(Name) \
  CTovDebCmd::Identity { "CTovDebTask_" #Name, #Name, TovDebTaskId::Name }

class CTovDebCmd : public CTovDebTask {
 public:
  /// The names and TaskID of a command class; the texts are constants.
  struct Identity {
    const char* className;  // "CTovDebTask_GetNodeVersion"
    const char* taskName;   // "GetNodeVersion"
    uint16_t taskId;
  };

  /// Copies the record (length bytes) and starts a zeroed output record of
  /// outSize bytes (at least the 14-byte header). Thread that creates it.
  CTovDebCmd(CTovCtrlSession* session, const uint8_t* record, size_t length, const Identity& id,
             size_t outSize);
  ~CTovDebCmd() override;

  const char* GetClassName() const override { return id_.className; }
  const char* GetTaskName() const override { return id_.taskName; }
  /// Checks the input's size, runs Perform once and stores the outcome in the
  /// output's Status. Returns 0 or the port-level failure (time-out, cancel,
  /// send failure) that ended the body. Processor thread.
  TovResult Execute() override;
  size_t GetProgressSize() const override;
  const uint8_t* GetProgress() const override;

 protected:
  /// The command's work. Returns false after a failure was recorded with
  /// TOV_FAIL / TOV_FAIL_BODY (or by one of the helpers below).
  virtual bool Perform() = 0;
  /// Bytes a well-formed input must have (header included); a shorter record
  /// ends the task with kDebInvalidInput before anything is sent. Overrides that
  /// read a length field use InByte/InLe16/InLe32, which read 0 past the end.
  virtual size_t RequiredInputSize() const { return tovdeb::kHeaderSize; }
  /// Output size used when the body ended before the command resized it.
  size_t minimalOutput_;

  // --- outcome ---------------------------------------------------------
  /// Records a failure (Status) traced at the error level; returns false.
  bool Fail(TovResult code, int line, const char* file);
  /// Records a port-level failure: the Status and the body result.
  bool FailBody(TovResult code, int line, const char* file);
  /// Forgets a recorded failure (a recovered time-out).
  void ClearFailure() { status_ = body_ = 0; }
  /// Puts back a Status saved before a step whose failure was absorbed.
  void RestoreStatus(TovResult status) { status_ = status; }
  TovResult Status() const { return status_; }
  /// True once a port-level failure ended the body.
  bool BodyFailed() const { return body_ != 0; }

  // --- records ---------------------------------------------------------
  uint8_t InByte(size_t k) const { return k < InSize() ? In()[k] : 0; }
  uint16_t InLe16(size_t k) const { return k + 2 <= InSize() ? Le16(In() + k) : 0; }
  uint32_t InLe32(size_t k) const { return k + 4 <= InSize() ? Le32(In() + k) : 0; }
  /// Replaces the output by a zeroed record of n bytes with its header,
  /// keeping CmdPresponse and DataResponse. False (kDebNoOutput recorded) when
  /// memory runs out.
  bool NewOutput(size_t n);
  void SetCmdResponse(uint8_t v) { Out()[12] = v; }
  void SetDataResponse(uint8_t v) { Out()[13] = v; }
  uint8_t CmdResponse() { return Out()[12]; }
  uint8_t DataResponse() { return Out()[13]; }
  /// A separate progress record for long transfers; empty = the output.
  std::vector<uint8_t> progress_;

  // --- children and the message layer ----------------------------------
  /// What a child left behind.
  struct ChildResult {
    TovResult body = 0;
    TovResult status = 0;
    std::vector<uint8_t> out;
    uint8_t CmdResp() const { return out.size() > 12 ? out[12] : tovdeb::RESP_NONE; }
    uint8_t DataResp() const { return out.size() > 13 ? out[13] : tovdeb::RESP_NONE; }
    uint8_t Byte(size_t k) const { return k < out.size() ? out[k] : 0; }
  };
  /// Creates a child from an input record and executes it on this thread,
  /// keeping a copy of its output. False with the failure recorded when it
  /// cannot be created (kDebChildNotCreated), leaves no output (kDebNoChildOutput) or its
  /// body failed (that code; child.body tells).
  bool RunChild(const std::vector<uint8_t>& input, ChildResult& child);
  /// RunChild, then a child Status other than 0 becomes this task's failure.
  bool RunChildOk(const std::vector<uint8_t>& input, ChildResult& child);
  /// Takes the child's primitives (bytes 12 and 13) as this task's own.
  void TakePrimitives(const ChildResult& child) {
    SetCmdResponse(child.CmdResp());
    SetDataResponse(child.DataResp());
  }

  /// Sends a debug command (DATA as given) with SendDebugCommandAuto and
  /// requires primitive 0x00 (else kDebNoAck); CmdPresponse lands in byte 12.
  bool SendCommand(const std::vector<uint8_t>& data);
  /// Sends a debug command and reports the primitive (or, with response, the
  /// response 0xA2 of a command-error packet) in byte 12 without judging it;
  /// false only when the exchange itself failed.
  bool SendCommandRaw(const std::vector<uint8_t>& data, bool response);
  /// Sends one message with DebSendMessageAuto and requires primitive 0x00.
  bool SendMessage(const tovdeb::Message& m);
  /// Receives one reply (all its messages, host order) with
  /// ReceiveMessageAuto, or ReceiveMessageAuto2 when auto2; DataResponse lands
  /// in byte 13; requires result 0 and DataResponse 0x00.
  bool ReceiveMessages(std::vector<tovdeb::Message>& replies, bool auto2 = false);
  /// Receives one data packet with ReceiveDataAuto; requires result 0 and
  /// DataResponse 0x00.
  bool ReceiveData(std::vector<uint8_t>& data);
  /// Receives the whole DATA of the next packet with ReceivePacketAuto.
  bool ReceiveRawPacket(std::vector<uint8_t>& data);
  /// Receives a data stream until Complete with ReceiveDataTillComp;
  /// requires result 0 and DataResponse 0x00. On a failure data keeps what
  /// arrived.
  bool ReceiveStream(std::vector<uint8_t>& data, bool recovery, uint16_t* packets = nullptr);

  /// Sets CommandTimeout, keeping the other two time-outs.
  void SetCommandTimeoutValue(uint32_t ms);
  /// Pauses ms; closing the session ends the pause at once (a task without
  /// a port looks every 100 ms).
  void Delay(uint32_t ms);

  // --- the port (message-layer tasks only) ------------------------------
  /// Writes one packet given as its wire image (STX, LEN, DATA, BCC), sent
  /// as it is; 0 or the port's failure.
  TovResult PortSend(const uint8_t* wire);
  /// Waits up to timeoutMs for the next received packet: its wire image
  /// (STX, LEN, DATA, BCC) and whether all four state flags were set. Frames
  /// with a wrong BCC come only with invalidFrames (for a receiver that asks
  /// for a resend). 0, 1460, kCancelRequested or kPortLost.
  TovResult PortReceive(uint32_t timeoutMs, std::vector<uint8_t>& wire, bool& valid,
                        bool invalidFrames = false);
  /// Destroys every queued packet.
  void PortClearReceiveBuffer();
  /// Before a command is sent: when an earlier command's reply wait ran out,
  /// its late answer may still be coming. Waits for it up to one
  /// CommandTimeout (at most 10 s) after that time-out, drops what comes (a
  /// reply stream is ended with PRIM_ABORT), then empties the receive queue,
  /// so that nothing sent before this command can be taken for its answer.
  /// After a PRIM_ABORT it also waits for the line to settle (see
  /// SettleAfterAbort).
  void PrepareCommand();
  /// After the tool wrote PRIM_ABORT: drops what the ended reply still
  /// brings until the line has been quiet for 250 ms and two packets' time
  /// (at most 2 s after the abort). Nothing when no abort was written since.
  void SettleAfterAbort(CTovDebPort* port);
  /// A wait for the library's answer ran out now: empties the receive queue
  /// and marks the answer overdue (see PrepareCommand).
  void NoteReplyOverdue();

  /// Traces text at level 7 on the flow channel.
  void Detail(const std::string& text);

  /// Keeps byte dumps out of every trace file for as long as this task lives
  /// (its creation, its run, its children, its packets both ways and the
  /// reply to a socket client): for commands whose records and packets
  /// carry a secret. Call in the constructor.
  void KeepDumpsOut();

 private:
  /// One packet through receive task id: its length byte 14, DATA from 15.
  bool ReceiveOnePacket(uint16_t id, std::vector<uint8_t>& data);

  Identity id_;
  TovResult status_ = 0;
  TovResult body_ = 0;
  struct DumpGuard;
  std::unique_ptr<DumpGuard> dumpGuard_;
};

/// Creator of command class T for the family-18 table.
template <typename T>
CTovTask* TovCreateDebCmd(CTovCtrlSession* session, const uint8_t* record, size_t size) {
  return TovNewTask<T>(session, record, size);
}
