/*
 * Run calls Prepare, creates a session on the link and hands the job to the UI's progress display.
 * Session notifications then arrive through OnSessionNotify and drive OnSessionReady (BuildTask,
 * then submit), OnTaskCompleted (ProcessOutput, then NextStep) and OnTaskProgress (the cancel
 * poll) until the session closes, and OnSessionEnded ends the display. step_ and repeat_ mark the
 * job's place, result_ holds the latest status, and display_ is set only while the display is up.
 * The free helpers turn result codes into event-list lines and failure-box text.
 */
#include "app/jobs/MurPxJob.h"

#include <new>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxLevels.h"
#include "app/MurPxLink.h"
#include "commands/TovDebRequests.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"

TovResult RecordStatus(std::span<const uint8_t> record) {
  // A record without a status counts as kDebNoOutput.
  return tovreq::Status(record).value_or(tov::kDebNoOutput);
}

QString ResultLine(TovResult code) {
  // The result text ends in a line break, which an event-list line does not keep.
  QString text = QString::fromStdString(FormatResultCode(code));
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

QString JobFailureText(CMurPxJobHost& host, TovResult code) {
  const QString text = QString::fromStdString(FormatResultCode(code));
  // Only a timeout gets the longer text; the result text in %3 keeps its line break, which
  // separates it from the advice that follows.
  if (code != plat::kErrTimeout) return text;
  const ToolSettings& s = host.Settings();
  return QStringLiteral("No answer from the library through the debug port %1 at %2 baud: %3"
                        "Check that the cable joins this computer to the library's debug port, that it "
                        "is plugged into %1, and that the library's debug port runs at %2 baud (Comm "
                        "Properties).")
      .arg(s.port)
      .arg(s.portSpeed)
      .arg(text);
}

bool FinishJob(CMurPxJobHost& doc, TovResult result, const QString& failureLine) {
  // Success adds nothing to the event list, and a cancel returns false without a line.
  if (result == 0) return true;
  if (result == kJobCanceled) return false;
  // No separator is inserted, so failureLine runs straight into the result's text.
  doc.AddMessage(failureLine + ResultLine(result));
  return false;
}

CMurPxJob::CMurPxJob(CMurPxJobHost& host) : doc_(host) { doc_.SetCurrentListener(this); }

CMurPxJob::~CMurPxJob() { doc_.ReleaseListener(this); }

intptr_t CMurPxJob::OnSessionNotify(uintptr_t code, intptr_t lParam) {
  // The session is owned here and freed when this call returns; an lParam that yields no session
  // answers 0.
  std::unique_ptr<CMurPxSession> session = doc_.Link().SessionFromParam(lParam);
  if (!session) return 0;
  switch (code) {
    case kNotifyReady: OnSessionReady(*session); return 0;
    case kNotifyTaskComplete: OnTaskCompleted(*session); return 0;
    case kNotifyProgress: return OnTaskProgress(*session);
    case kNotifyPipeUnused:
    case kNotifyPipeAccepted:
    case kNotifyPipeFailure:
    // All four pipe codes and the end code end the progress display.
    case kNotifyEnded: OnSessionEnded(session.get()); return 0;
    default: return 0;
  }
}

CMurPxProgressOwner::Look CMurPxJob::ProgressLook() const {
  Look look;
  look.visible = (displayFlags_ & ShowDialog) != 0;
  look.bar = (displayFlags_ & ShowProgressBar) != 0;
  look.cancel = (displayFlags_ & ShowCancel) != 0;
  look.text = GetProgressText();
  look.caption = GetProgressCaption();
  return look;
}

void CMurPxJob::OnProgressShown(CMurPxProgressDisplay& display) { display_ = &display; }

void CMurPxJob::RequestCancel() { cancel_ = 1; }

TovResult CMurPxJob::Run(bool checkConnection) {
  // A handler may construct a second job before running the first: whichever
  // runs now must be the one the notifications reach.
  doc_.SetCurrentListener(this);
  doc_.JobRunStarted();
  TovResult r = Prepare();
  if (r != 0) {
    SetResult(r);
  } else {
    CMurPxLink& link = doc_.Link();
    link.ClearReceiveBuffer();
    // Nothing can be sent through a closed port: say so rather than report
    // a success for a command that never reached the library.
    r = checkConnection && !link.IsPortOpen() ? tov::kPortNotOpen : link.CreateSession();
    if (r != 0) {
      SetResult(r);
    } else {
      // RunProgress returns once the display has closed; display_ is cleared before AfterRun, so a
      // SetResult there refreshes no display.
      doc_.Ui().RunProgress(*this);
      display_ = nullptr;
      AfterRun();
    }
  }
  doc_.JobRunEnded();
  // result_ may come from Prepare, from kPortNotOpen, from CreateSession or from the session's
  // last status; a cancel is never boxed.
  if (resultBox_ && result_ != 0 && result_ != kJobCanceled) {
    doc_.ShowBox(JobFailureText(doc_, result_), plat::kMbOk);
  }
  return result_;
}

void CMurPxJob::OnSessionEnded(CMurPxSession* /*session*/) {
  if (display_ != nullptr) display_->End(result_ == 0);
}

int CMurPxJob::OnSessionReady(CMurPxSession& session) {
  // OnStepStart runs only on a step's first attempt; a repeat (repeat_ raised by kJobNothing from
  // ProcessOutput) skips it.
  if (repeat_ == 0) OnStepStart();
  int answer = BuildTask();
  // Each kJobNothing moves on to the next step; when none remain, the session closes with the
  // result left unchanged.
  while (answer == kJobNothing) {
    if (!SkipStep()) {
      session.CloseSession();
      return 0;
    }
    answer = BuildTask();
  }
  if (answer == kJobOver) {
    session.CloseSession();
    return 0;
  }
  if (answer != kJobSend) {
    // Nothing will be sent for this answer; a processor left waiting for a
    // task would keep the dialog up for good, so the session ends as well.
    session.CloseSession();
    // Answers other than 0, 1 and 2 are returned less 2, e.g. 3 returns 1.
    return answer - 2;
  }
  // Clears the previous step's status before the new task and refreshes the display with the
  // current percentage.
  SetResult(0);
  const TovResult submitted = session.SubmitTask(GetTaskInput());
  if (submitted != 0) {
    // No task to run (an unknown TaskID, no memory): report that instead of
    // letting the processor make an empty pass.
    ClearTaskInput();
    SetResult(submitted);
    session.CloseSession();
    return 0;
  }
  session.StartProcessing();
  return 0;
}

void CMurPxJob::OnTaskCompleted(CMurPxSession& session) {
  std::span<const uint8_t> output;
  TovResult status = 0;
  // Without an input no task ran, so ProcessOutput gets an empty span and status 0.
  if (!GetTaskInput().empty()) {
    output = session.GetOutput();
    status = RecordStatus(output);
  }
  SetResult(status);
  switch (ProcessOutput(output)) {
    case kJobSend:
      // Once NextStep reports no steps left, the session closes.
      if (!NextStep()) session.CloseSession();
      break;
    // The step stays as it is; repeat_ grows, so the next OnSessionReady skips OnStepStart.
    case kJobNothing: ++repeat_; break;
    default: session.CloseSession(); break;
  }
}

int CMurPxJob::OnTaskProgress(CMurPxSession& session) {
  const std::span<const uint8_t> progress = session.GetProgress();
  if (progress.empty()) return 0;
  // OnProgress answers before the status is stored; an answer of 1 stops the task.
  const int answer = OnProgress(progress);
  SetResult(RecordStatus(progress));
  return answer;
}

void CMurPxJob::SetResult(TovResult code) {
  result_ = code;
  if (display_ == nullptr) return;
  const int p = GetPercent();
  // 0 stays 0 and 100 stays 100; 150 shows as 50.
  const int shown = p == kPercentUnknown ? kPercentUnknown : ((p - 1) % 100) + 1;
  display_->Refresh(shown, GetProgressCaption(), GetProgressText());
}

QString CMurPxJob::GetProgressText() const {
  // Bit 8 chooses between own and alternative text; the default flags set it, as they set bit 16
  // for the caption.
  return (displayFlags_ & UseOwnText) ? progressText_ : altText_;
}

QString CMurPxJob::GetProgressCaption() const {
  return (displayFlags_ & UseOwnCaption) ? progressCaption_ : altCaption_;
}

void CMurPxJob::SetProgressText(const QString& text) { progressText_ = text; }

void CMurPxJob::SetProgressCaption(const QString& caption) { progressCaption_ = caption; }

TovResult CMurPxJob::Prepare() { return 0; }

void CMurPxJob::AfterRun() {}

int CMurPxJob::GetStep() const { return step_; }

void CMurPxJob::SetStep(int step) { step_ = step; }

void CMurPxJob::OnStepStart() {}

bool CMurPxJob::NextStep() {
  ++step_;
  repeat_ = 0;
  // With 3 steps, finishing step 2 makes step_ 3 and answers false.
  return step_ < GetStepCount();
}

bool CMurPxJob::SkipStep() { return NextStep(); }

int CMurPxJob::GetPercent() {
  const int count = GetStepCount();
  if (count == 0) return 0;
  // Integer division: step 1 of 4 gives 25 and step 1 of 3 gives 33.
  return step_ * 100 / count;
}

int CMurPxJob::OnProgress(std::span<const uint8_t> /*progress*/) { return cancel_ ? 1 : 0; }

void CMurPxJob::SetTaskInput(std::vector<uint8_t> record) { input_ = std::move(record); }

std::span<const uint8_t> CMurPxJob::GetTaskInput() const { return input_; }

bool CMurPxJob::StoreTaskInput(std::vector<uint8_t> record) {
  // An empty record is taken as memory having run out; the earlier input is left as it was.
  if (record.empty()) {
    SetResult(plat::kErrOutOfMemory);
    return false;
  }
  SetTaskInput(std::move(record));
  return true;
}

void CMurPxJob::OnCancelPressed() {
  const std::string level = codeLevel_.toStdString();
  // The question is asked only when a code level is set and it compares at or above
  // kCodeLoadCancelWarning; otherwise the cancel goes through at once.
  if (!level.empty() && CompareLevel(level, level::kCodeLoadCancelWarning) >= 0) {
    const int answer = doc_.ShowBox(
        QStringLiteral("The code load of %1 must not be interrupted. In that case a new code load "
                       "must be completed.\n Do you want to cancel code load?")
            .arg(codeLevel_),
        plat::kMbYesNo | plat::kMbIconWarning | plat::kMbDefButton2);
    // Only Yes cancels; No is the default button (kMbDefButton2) and leaves the code load running.
    if (answer != plat::kIdYes) return;
  }
  RequestCancel();
}

bool CMurPxJob::TaskFailed() {
  // The input is freed in both cases; true when OnTaskCompleted stored a nonzero status from the
  // output record before calling ProcessOutput.
  ClearTaskInput();
  return result_ != 0;
}
