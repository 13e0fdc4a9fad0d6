// A job: one conversation with the library, run modally from a command
// handler. It sends its tasks one step at a time through the one control
// session, takes each output record apart and ends with one result code.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/TovResult.h"

class CMurPxDoc;
class CMurPxDlgJobProgress;
class CMurPxSession;

/// "Task was canceled." is never shown as an error.
inline constexpr TovResult kJobCanceled = 0x20400001;

/// Answers of BuildTask and ProcessOutput.
enum JobAnswer : int {
  kJobSend = 0,      ///< BuildTask: a task input is stored; ProcessOutput: step done
  kJobNothing = 1,   ///< BuildTask: nothing to send this step; ProcessOutput: repeat the step
  kJobOver = 2,      ///< the job is over
};

/// The task header every input record begins with: TaskType, TaskID,
/// ProcessID, Status (little-endian), then CmdPresponse and DataResponse.
inline constexpr size_t kTaskHeaderSize = 14;
inline constexpr uint16_t kTaskTypeDebug = 18;

/// A zero-filled debug-task input record of size bytes with its header set
/// (TaskType 18, the TaskID, CmdPresponse and DataResponse 0xFF). Empty when
/// memory runs out.
std::vector<uint8_t> MakeTaskInput(uint16_t taskId, size_t size);

/// The status (third 32-bit field) of an output or progress record; records
/// too short to hold one count as "no output".
TovResult RecordStatus(std::span<const uint8_t> record);

/// The ending of the usual command handler: on a result other than 0 and
/// "Task was canceled." the event list gets the handler's failure line
/// immediately followed by the result's text. True when the result is 0.
/// GUI thread.
bool FinishJob(CMurPxDoc& doc, TovResult result, const QString& failureLine);

/// The base job. Lives on the stack of the handler that runs it; GUI thread
/// only (notifications reach it there through the document).
class CMurPxJob {
 public:
  enum DisplayFlag : uint32_t {
    ShowDialog = 1,
    ShowProgressBar = 2,
    ShowCancel = 4,
    UseOwnText = 8,
    UseOwnCaption = 16,
  };
  static constexpr uint32_t kDefaultDisplayFlags = ShowDialog | ShowProgressBar | UseOwnText |
                                                   UseOwnCaption;

  /// Registers the job as the document's current job.
  explicit CMurPxJob(CMurPxDoc& doc);
  CMurPxJob(const CMurPxJob&) = delete;
  CMurPxJob& operator=(const CMurPxJob&) = delete;

  // Slots 1 to 27, in their fixed order.
  /// 1: unregisters from the document.
  virtual ~CMurPxJob();
  /// 2: hides the dialog, the bar and percentage, or Cancel by the display flags.
  virtual void OnProgressDialogInit(CMurPxDlgJobProgress& dialog);
  /// 3: sets the cancel flag; the next progress poll answers 1.
  virtual void RequestCancel();
  /// 4: runs the job (with the connection check unless told otherwise) and
  /// returns its result; a failure other than a cancel is shown in a box.
  virtual TovResult Run(bool checkConnection = true);
  /// 5: ends the progress dialog (OK on result 0, else Cancel).
  virtual void OnSessionEnded(CMurPxSession* session);
  /// 6: builds and submits the next task, or closes the session.
  virtual int OnSessionReady(CMurPxSession& session);
  /// 7: takes the finished task's output apart.
  virtual void OnTaskCompleted(CMurPxSession& session);
  /// 8: answers a progress poll: 1 to stop the task.
  virtual int OnTaskProgress(CMurPxSession& session);
  /// 9: stores the result and refreshes the dialog if it is up.
  virtual void SetResult(TovResult code);
  /// 10 and 11: own or alternative text and caption, by flags 8 and 16.
  virtual QString GetProgressText() const;
  virtual QString GetProgressCaption() const;
  /// 12 and 13.
  virtual void SetProgressText(const QString& text);
  virtual void SetProgressCaption(const QString& caption);
  /// 14: 0, or a code that stops the job before anything is sent.
  virtual TovResult Prepare();
  /// 15: after the dialog has closed.
  virtual void AfterRun();
  /// 16: number of steps.
  virtual int GetStepCount() const = 0;
  /// 17 and 18.
  virtual int GetStep() const;
  virtual void SetStep(int step);
  /// 19: before the first task of each step.
  virtual void OnStepStart();
  /// 20: next step, repeat count 0; true while steps remain.
  virtual bool NextStep();
  /// 21.
  virtual bool SkipStep();
  /// 22: step x 100 / step count (0 without steps).
  virtual int GetPercent();
  /// 23: stores the current step's task input and answers kJobSend, or
  /// answers kJobNothing / kJobOver.
  virtual int BuildTask() = 0;
  /// 24: takes the output apart (empty when no task ran); answers kJobSend
  /// (step done), kJobNothing (repeat) or kJobOver.
  virtual int ProcessOutput(std::span<const uint8_t> output) = 0;
  /// 25: the cancel flag as 0 or 1.
  virtual int OnProgress(std::span<const uint8_t> progress);
  /// 26 and 27: the owned input record of the task being executed.
  virtual void SetTaskInput(std::vector<uint8_t> record);
  virtual std::span<const uint8_t> GetTaskInput() const;

  // Non-virtual helpers.
  /// The Cancel button: asks first when a code load must not be interrupted.
  void OnCancelButton();
  /// Frees the stored input record.
  void ClearTaskInput() { input_.clear(); input_.shrink_to_fit(); }
  /// Stores a fresh input record for taskId; false (result 14) when memory runs out.
  bool AllocTaskInput(uint16_t taskId, size_t size);
  /// The stored input record, writable while it is being filled.
  uint8_t* TaskInputData() { return input_.data(); }

  TovResult GetResult() const { return result_; }
  uint32_t DisplayFlags() const { return displayFlags_; }
  void SetDisplayFlags(uint32_t flags) { displayFlags_ = flags; }
  bool CancelRequested() const { return cancel_ != 0; }
  int RepeatCount() const { return repeat_; }
  const QString& CodeLevel() const { return codeLevel_; }
  void SetCodeLevel(const QString& level) { codeLevel_ = level; }
  void SetAlternativeText(const QString& t) { altText_ = t; }
  void SetAlternativeCaption(const QString& c) { altCaption_ = c; }
  CMurPxDlgJobProgress* ProgressDialog() const { return dialog_; }
  CMurPxDoc& Doc() const { return doc_; }

 protected:
  /// The standard first lines of ProcessOutput: frees the input and answers
  /// kJobOver when the task failed (the result already holds its status).
  bool TaskFailed();

 private:
  QString codeLevel_;
  int step_ = 0;
  int repeat_ = 0;
  uint32_t cancel_ = 0;
  uint32_t displayFlags_ = kDefaultDisplayFlags;
  QString altText_;
  QString altCaption_;
  QString progressText_;
  QString progressCaption_ = QStringLiteral("ZEL - Pelix");
  TovResult result_ = 0;
  CMurPxDoc& doc_;
  std::vector<uint8_t> input_;
  CMurPxDlgJobProgress* dialog_ = nullptr;
};
