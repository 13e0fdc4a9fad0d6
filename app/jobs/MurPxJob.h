// A job: one conversation with the library, run modally from a command
// handler. It sends its tasks one step at a time through the one control
// session, takes each output record apart and ends with one result code.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "app/MurPxJobHost.h"
#include "app/MurPxUi.h"
#include "framework/TovResult.h"

class CMurPxSession;

/// "Task was canceled." is never shown as an error.
inline constexpr TovResult kJobCanceled = tov::kTaskCanceled;

/// Answers of BuildTask and ProcessOutput.
enum JobAnswer : int {
  kJobSend = 0,      ///< BuildTask: a task input is stored; ProcessOutput: step done
  kJobNothing = 1,   ///< BuildTask: nothing to send this step; ProcessOutput: repeat the step
  kJobOver = 2,      ///< the job is over
};

/// The status (third 32-bit field) of an output or progress record; records
/// too short to hold one count as "no output".
TovResult RecordStatus(std::span<const uint8_t> record);

/// The result text of a code as one event-list line (no line break at its end).
QString ResultLine(TovResult code);

/// The text of the box a failed job shows: the result's text; for a
/// library that did not answer in time also the device, its speed and what
/// to check (cable, port, speed).
QString JobFailureText(CMurPxJobHost& host, TovResult code);

/// The ending of the usual command handler: on a result other than 0 and
/// "Task was canceled." the event list gets the handler's failure line
/// immediately followed by the result's text. True when the result is 0.
/// GUI thread.
bool FinishJob(CMurPxJobHost& host, TovResult result, const QString& failureLine);

/// The base job. Lives on the stack of the handler that runs it; GUI thread
/// only (notifications reach it there through the document). Its progress
/// display is the UI's (CMurPxUi::RunProgress): the GUI shows the progress
/// dialog, a headless UI a nested event loop.
class CMurPxJob : public CMurPxProgressOwner, public CMurPxSessionListener {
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

  /// Registers the job as the host's current job (the document is the host).
  explicit CMurPxJob(CMurPxJobHost& host);
  CMurPxJob(const CMurPxJob&) = delete;
  CMurPxJob& operator=(const CMurPxJob&) = delete;

  // Slots 1 to 27, in their fixed order.
  /// 1: unregisters from the document.
  ~CMurPxJob() override;
  /// 2: how the progress display starts: visible, bar and percentage,
  /// Cancel, by the display flags; the job's text and caption.
  Look ProgressLook() const override;
  /// 3: sets the cancel flag; the next progress poll answers 1.
  virtual void RequestCancel();
  /// 4: runs the job (with the connection check unless told otherwise) and
  /// returns its result; a failure other than a cancel is shown in a box
  /// (unless SetResultBox(false)).
  /// With the check and the port closed nothing is sent and the result is
  /// 0x20200006 "Port is no open.".
  virtual TovResult Run(bool checkConnection = true);
  /// 5: ends the progress display (OK on result 0, else Cancel).
  virtual void OnSessionEnded(CMurPxSession* session);
  /// 6: builds and submits the next task, or closes the session.
  virtual int OnSessionReady(CMurPxSession& session);
  /// 7: takes the finished task's output apart.
  virtual void OnTaskCompleted(CMurPxSession& session);
  /// 8: answers a progress poll: 1 to stop the task.
  virtual int OnTaskProgress(CMurPxSession& session);
  /// 9: stores the result and refreshes the display if it is up.
  virtual void SetResult(TovResult code);
  /// 10 and 11: own or alternative text and caption, by flags 8 and 16.
  virtual QString GetProgressText() const;
  virtual QString GetProgressCaption() const;
  /// 12 and 13.
  virtual void SetProgressText(const QString& text);
  virtual void SetProgressCaption(const QString& caption);
  /// 14: 0, or a code that stops the job before anything is sent.
  virtual TovResult Prepare();
  /// 15: after the display has closed.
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
  /// 22: step x 100 / step count (0 without steps); kPercentUnknown while
  /// a transfer's size is not known.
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

  /// Message 1025: hands notification code to the operation of its number
  /// (1 ready, 2 complete, 3 progress poll, 4/6/7/8 ended) and returns the
  /// answer for the session.
  intptr_t OnSessionNotify(uintptr_t code, intptr_t lParam) override;

  // The progress display (CMurPxProgressOwner).
  void OnProgressShown(CMurPxProgressDisplay& display) override;
  /// The Cancel button: asks first when a code load must not be interrupted.
  void OnCancelPressed() override;

  // Non-virtual helpers.
  /// Frees the stored input record.
  void ClearTaskInput() { input_.clear(); input_.shrink_to_fit(); }
  /// Stores a built input record (from the builders of TovDebRequests.h);
  /// false with result 14 when it is empty (memory ran out).
  bool StoreTaskInput(std::vector<uint8_t> record);

  TovResult GetResult() const { return result_; }
  uint32_t DisplayFlags() const { return displayFlags_; }
  void SetDisplayFlags(uint32_t flags) { displayFlags_ = flags; }
  /// Whether Run shows a failure in a box (on by default); off for jobs
  /// whose caller reports the failure in a box of its own.
  void SetResultBox(bool show) { resultBox_ = show; }
  bool CancelRequested() const { return cancel_ != 0; }
  int RepeatCount() const { return repeat_; }
  const QString& CodeLevel() const { return codeLevel_; }
  void SetCodeLevel(const QString& level) { codeLevel_ = level; }
  void SetAlternativeText(const QString& t) { altText_ = t; }
  void SetAlternativeCaption(const QString& c) { altCaption_ = c; }
  /// The progress display while it is up, else nullptr.
  CMurPxProgressDisplay* Display() const { return display_; }
  /// The host the job reports to (the document).
  CMurPxJobHost& Doc() const { return doc_; }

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
  bool resultBox_ = true;
  QString altText_;
  QString altCaption_;
  QString progressText_;
  QString progressCaption_ = QStringLiteral("ZEL - Pelix");
  TovResult result_ = 0;
  CMurPxJobHost& doc_;
  std::vector<uint8_t> input_;
  CMurPxProgressDisplay* display_ = nullptr;
};
