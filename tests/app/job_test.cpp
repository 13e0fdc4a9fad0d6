// The job framework against a scripted session that notifies from its own
// thread, as the debug control does.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "AppTestSupport.h"
#include "ScriptedLink.h"
#include "app/MurPxDoc.h"
#include "app/dialogs/MurPxDlgJobProgress.h"
#include "app/jobs/MurPxJob.h"
#include "app/MurPxCfgSysData.h"
#include "commands/TovDebRequests.h"
#include "framework/TovBytes.h"

namespace {

/// A job of n steps whose task for step s has TaskID 1500 + s.
class StepJob : public CMurPxJob {
 public:
  // Keeps the step count for GetStepCount; every other knob is a public field that the test sets
  // before Run.
  StepJob(CMurPxDoc& doc, int steps) : CMurPxJob(doc), steps_(steps) {}

  int GetStepCount() const override { return steps_; }
  // A nonzero result here ends Run before any session opens or any step is built, as the
  // prepare-failure test checks.
  TovResult Prepare() override { return prepareResult; }
  // When fixedPercent is set, the dialog reads that value instead of the base class's own
  // percentage, so a test can feed in values such as 150 and read back what the dialog shows for
  // them.
  int GetPercent() override { return fixedPercent ? *fixedPercent : CMurPxJob::GetPercent(); }
  // Records each step it is asked for, then answers by step. Steps from sendSteps on get
  // kJobNothing. Earlier steps store an input whose TaskID is 1500 + step and get kJobSend. A
  // refused StoreTaskInput ends the job with kJobOver. For three steps the session therefore sees
  // 1500, 1501 and 1502.
  int BuildTask() override {
    builds.push_back(GetStep());
    // Latches false: once any build runs off the GUI thread, later builds on that thread cannot
    // set it back to true.
    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    if (GetStep() >= sendSteps) return kJobNothing;
    if (!StoreTaskInput(TovMakeDebInput(static_cast<uint16_t>(1500 + GetStep()), 0))) return kJobOver;
    return kJobSend;
  }
  int ProcessOutput(std::span<const uint8_t>) override {
    // Reads the dialog while a task's output is handled, so shownPercent and barValue hold what
    // was on screen at the last output. Dlg() is null when no progress dialog is up.
    if (Dlg() != nullptr) {
      shownPercent = Dlg()->PercentLabel()->text();
      barValue = Dlg()->Bar()->value();
    }
    // A failed task ends the job, so its status becomes the job's result and later steps are never
    // built.
    if (TaskFailed()) return kJobOver;
    return kJobSend;
  }
  int OnTaskProgress(CMurPxSession& s) override {
    // The post-increment makes only the first poll press Cancel. The base class still handles
    // every poll, that one included, so its answer reaches the session.
    if (pressCancelOnFirstPoll && polls++ == 0) Dlg()->CancelButton()->click();
    return CMurPxJob::OnTaskProgress(s);
  }

  /// The progress dialog while it is up.
  CMurPxDlgJobProgress* Dlg() const { return dynamic_cast<CMurPxDlgJobProgress*>(Display()); }

  // Zero lets Prepare succeed.
  TovResult prepareResult = 0;
  std::optional<int> fixedPercent;
  // Large enough that every step sends unless a test lowers it.
  int sendSteps = 1 << 20;
  bool pressCancelOnFirstPoll = false;
  int polls = 0;
  bool onGuiThread = true;
  // The step numbers passed to BuildTask, in call order.
  std::vector<int> builds;
  QString shownPercent;
  // Stays -1 if ProcessOutput never found a dialog.
  int barValue = -1;

 private:
  int steps_;
};

// Each test gets a document that owns a scripted link. The link notifies from its own thread, and
// the notifications are routed to the document's notify window.
class JobTest : public ::testing::Test {
 protected:
  JobTest() {
    // Asks the scripted UI for a real progress dialog, so that Dlg() can return one during Run.
    ui.realProgressDialog = true;
    auto owned = std::make_unique<ScriptedLink>();
    // The raw pointer is taken before ownership moves into the document, which keeps the link
    // alive for the fixture's lifetime.
    link = owned.get();
    doc = std::make_unique<CMurPxDoc>(ToolSettings::Defaults(), std::move(owned), ui);
    link->SetNotifyWindow(doc->NotifyWindow(), kSessionNotifyMessage);
    // Tests that need a closed port close it themselves.
    link->OpenPort();
  }
  ~JobTest() override {
    // Joins the link before the document that owns it is destroyed, so no session work is still
    // running while the document is torn down.
    link->Join();
    doc.reset();
  }

  ProfileSandbox sandbox;
  ScriptedUi ui;
  ScriptedLink* link = nullptr;
  std::unique_ptr<CMurPxDoc> doc;
};

TEST_F(JobTest, PrepareFailureShowsOneBoxAndNoDialog) {
  StepJob job(*doc, 1);
  job.prepareResult = 0x20420011;
  // Prepare's failure is returned unchanged and shown in exactly one box. No session is opened and
  // nothing is built.
  EXPECT_EQ(job.Run(true), 0x20420011u);
  EXPECT_EQ(link->sessions, 0);
  EXPECT_TRUE(job.builds.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, QString::fromStdString(FormatResultCode(0x20420011)));
}

TEST_F(JobTest, ClosedPortFailsWithItsTextInsteadOfReportingSuccess) {
  link->ClosePort();
  StepJob job(*doc, 1);
  // With the port closed, Run returns kPortNotOpen rather than 0, and both the box and the
  // handler's event line carry that code's text.
  EXPECT_EQ(job.Run(true), tov::kPortNotOpen);
  EXPECT_EQ(link->sessions, 0);
  EXPECT_TRUE(job.builds.empty());
  EXPECT_EQ(link->clears, 1);  // the receive buffer is cleared before the check
  EXPECT_EQ(ui.BoxTexts(), QStringList{QString::fromStdString(FormatResultCode(tov::kPortNotOpen))});
  // The handler's failure line names it too.
  doc->TakePendingMessages();
  FinishJob(*doc, job.GetResult(), "Failed to get Drive Log. ");
  EXPECT_EQ(doc->TakePendingMessages(),
            QStringList{"Failed to get Drive Log. " + ResultLine(tov::kPortNotOpen)});
}

TEST_F(JobTest, SessionRefusalBecomesTheResultAndItsBox) {
  // The code with which the session refuses creation becomes the job's result and its only box.
  link->createResult = 0x20200008;
  StepJob job(*doc, 1);
  EXPECT_EQ(job.Run(true), 0x20200008u);
  EXPECT_EQ(ui.BoxTexts(), QStringList{QString::fromStdString(FormatResultCode(0x20200008))});
}

TEST_F(JobTest, StepsRunInOrderOnTheGuiThreadWhileNotificationsComeFromTheSession) {
  StepJob job(*doc, 3);
  EXPECT_EQ(job.Run(true), 0u);
  // Waits for the session, so the submitted list and the notifying threads are complete before
  // they are checked.
  link->Join();
  EXPECT_EQ(link->submitted, (std::vector<uint16_t>{1500, 1501, 1502}));
  EXPECT_TRUE(job.onGuiThread);
  ASSERT_FALSE(link->notifyThreads.empty());
  // Every notification came from a thread other than the test's, while every build stayed on the
  // GUI thread.
  for (const auto& id : link->notifyThreads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(JobTest, FailedTaskEndsTheJobWithItsStatusInABox) {
  // Only the task whose TaskID is 1501 (read little-endian at offset 2 of its input) fails. Step
  // 1500 succeeds, step 1501 fails with 0x20420014, and step 1502 is never submitted.
  link->script = [](std::span<const uint8_t> in) {
    ScriptedReply r;
    if (Le16(in.data() + 2) == 1501) r.status = 0x20420014;
    return r;
  };
  StepJob job(*doc, 3);
  EXPECT_EQ(job.Run(true), 0x20420014u);
  link->Join();
  EXPECT_EQ(link->submitted, (std::vector<uint16_t>{1500, 1501}));
  EXPECT_EQ(ui.BoxTexts(), QStringList{QString::fromStdString(FormatResultCode(0x20420014))});
}

TEST_F(JobTest, BuildTaskAnsweringNothingForTheRestClosesTheSession) {
  StepJob job(*doc, 4);
  // Only step 0 sends. Steps 1 to 3 are still built and answer nothing, and the single session
  // closes after them.
  job.sendSteps = 1;
  EXPECT_EQ(job.Run(true), 0u);
  link->Join();
  EXPECT_EQ(link->submitted, std::vector<uint16_t>{1500});
  EXPECT_EQ(job.builds, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(link->sessions, 1);
}

TEST_F(JobTest, PercentageShowsWrappedIntoOneToHundred) {
  struct {
    int percent;
    const char* text;
    int bar;
  } cases[] = {{0, "0 %", 0}, {100, "100 %", 100}, {150, "50 %", 50}, {37, "37 %", 37}};
  for (const auto& c : cases) {
    // A fresh job for each case, since each Run is one session.
    StepJob job(*doc, 1);
    job.fixedPercent = c.percent;
    EXPECT_EQ(job.Run(true), 0u);
    link->Join();
    EXPECT_EQ(job.shownPercent, c.text) << c.percent;
    EXPECT_EQ(job.barValue, c.bar) << c.percent;
  }
}

TEST_F(JobTest, CancelAsksBeforeInterruptingALateCodeLoad) {
  struct {
    const char* level;
    int answer;      // to the question, if asked
    bool asked;
    TovResult result;
  } cases[] = {
      {"8120", plat::kIdNo, true, 0},                // No leaves the load running
      {"8120", plat::kIdYes, true, kJobCanceled},    // Yes stops it
      {"7700", plat::kIdYes, true, kJobCanceled},
      {"6400", plat::kIdYes, false, kJobCanceled},   // older levels stop at once
      {"", plat::kIdYes, false, kJobCanceled},
  };
  // Every task gets the same scripted reply, so the job is polled and its first poll presses
  // Cancel.
  link->script = [](std::span<const uint8_t>) { return ScriptedReply{0, {}, 3}; };
  for (const auto& c : cases) {
    ui.boxes.clear();
    // One scripted answer for the confirmation box, used only if the box appears.
    ui.answers = {c.answer};
    StepJob job(*doc, 1);
    // ShowCancel is added so the cancel button is there to be clicked.
    job.SetDisplayFlags(CMurPxJob::kDefaultDisplayFlags | CMurPxJob::ShowCancel);
    job.SetCodeLevel(c.level);
    job.pressCancelOnFirstPoll = true;
    // At 8120 a No lets the load finish with 0. A Yes at 8120 or 7700, and any cancel at 6400 or
    // with no level, gives kJobCanceled.
    EXPECT_EQ(job.Run(true), c.result) << c.level;
    link->Join();
    if (c.asked) {
      ASSERT_EQ(ui.boxes.size(), 1u) << c.level;
      EXPECT_EQ(ui.boxes[0].text,
                QString("The code load of %1 must not be interrupted. In that case a new code "
                        "load must be completed.\n Do you want to cancel code load?")
                    .arg(c.level));
      // The low four bits of the box flags choose the button set, which must be Yes/No.
      EXPECT_EQ(ui.boxes[0].flags & 0x0F, plat::kMbYesNo);
      // Enter keeps the load running.
      EXPECT_NE(ui.boxes[0].flags & plat::kMbDefButton2, 0u);
    } else {
      EXPECT_TRUE(ui.boxes.empty()) << c.level;  // and no box for the cancel result either
    }
    ui.answers.clear();
  }
}

TEST_F(JobTest, TheProgressPollAnswerGoesBackToTheSession) {
  // As in the cancel test, one fixed reply for every task lets the first poll press Cancel.
  link->script = [](std::span<const uint8_t>) { return ScriptedReply{0, {}, 2}; };
  StepJob job(*doc, 1);
  job.SetDisplayFlags(CMurPxJob::kDefaultDisplayFlags | CMurPxJob::ShowCancel);
  job.pressCancelOnFirstPoll = true;
  EXPECT_EQ(job.Run(true), kJobCanceled);
  link->Join();
  // Cancelling on the first poll makes the job answer that poll with 1, and that single answer is
  // the only one the session received.
  EXPECT_EQ(link->progressAnswers, std::vector<intptr_t>{1});
}

TEST_F(JobTest, DisplayFlagsHideTheirParts) {
  struct {
    uint32_t flags;
    bool hidden, bar, cancel;
  } cases[] = {{27, false, true, false}, {31, false, true, true}, {29, false, false, true}, {26, true, true, false}};
  for (const auto& c : cases) {
    StepJob job(*doc, 1);
    job.SetDisplayFlags(c.flags);
    // The dialog is built directly from the job, with no parent, without running the job.
    CMurPxDlgJobProgress dlg(job, nullptr);
    EXPECT_EQ(dlg.DialogHidden(), c.hidden) << c.flags;
    EXPECT_EQ(!dlg.Bar()->isHidden(), c.bar) << c.flags;
    // The percent label is shown and hidden together with the bar.
    EXPECT_EQ(!dlg.PercentLabel()->isHidden(), c.bar) << c.flags;
    EXPECT_EQ(!dlg.CancelButton()->isHidden(), c.cancel) << c.flags;
  }
}

TEST_F(JobTest, OwnOrAlternativeTextAndCaptionByTheFlags) {
  StepJob job(*doc, 1);
  // The defaults are the fixed caption and an empty text.
  EXPECT_EQ(job.GetProgressCaption(), "ZEL - Pelix");
  EXPECT_EQ(job.GetProgressText(), "");
  job.SetProgressText("own text");
  job.SetAlternativeText("other text");
  job.SetAlternativeCaption("other caption");
  // Under the default display flags the job's own text wins, even when alternatives are set.
  EXPECT_EQ(job.GetProgressText(), "own text");
  // With only ShowDialog and ShowProgressBar set, the alternative text and caption replace the
  // job's own.
  job.SetDisplayFlags(CMurPxJob::ShowDialog | CMurPxJob::ShowProgressBar);
  EXPECT_EQ(job.GetProgressText(), "other text");
  EXPECT_EQ(job.GetProgressCaption(), "other caption");
}

TEST_F(JobTest, JobsRegisterAsCurrentAndUnregisterWhenDestroyed) {
  EXPECT_EQ(doc->CurrentJob(), nullptr);
  {
    StepJob first(*doc, 1);
    // Constructing a job makes it the document's current job.
    EXPECT_EQ(doc->CurrentJob(), &first);
    {
      StepJob second(*doc, 1);
      EXPECT_EQ(doc->CurrentJob(), &second);
    }
    // Destroying the second job clears the current job rather than restoring the first.
    EXPECT_EQ(doc->CurrentJob(), nullptr);
    // Running the first again makes it the one the notifications reach.
    EXPECT_EQ(first.Run(true), 0u);
    link->Join();
    EXPECT_EQ(link->submitted, std::vector<uint16_t>{1500});
  }
  // Once the first job is gone too, no job is current.
  EXPECT_EQ(doc->CurrentJob(), nullptr);
  // Without a job a notification is answered with 0 and changes nothing.
  EXPECT_EQ(doc->NotifyWindow()->Send(kSessionNotifyMessage, kNotifyProgress, 0), 0);
}

TEST_F(JobTest, HandlersReportFailuresButNotCancelsInTheEventList) {
  struct {
    TovResult result;
    bool ok;
    bool line;
  } cases[] = {{0, true, false}, {kJobCanceled, false, false}, {0x20420014, false, true}, {1460, false, true}};
  for (const auto& c : cases) {
    // Drains lines left over from earlier cases.
    doc->TakePendingMessages();
    EXPECT_EQ(FinishJob(*doc, c.result, "Failed to get Drive Log. "), c.ok) << c.result;
    const QStringList lines = doc->TakePendingMessages();
    if (!c.line) {
      EXPECT_TRUE(lines.isEmpty()) << c.result;
      continue;
    }
    ASSERT_EQ(lines.size(), 1) << c.result;
    EXPECT_EQ(lines[0], "Failed to get Drive Log. " +
                            QString::fromStdString(FormatResultCode(c.result)).trimmed());
  }
}

TEST(TaskInput, BuildersWriteTheHeaderAndTheirPayload) {
  // The request is the 18-byte header, the 29-byte path and a terminating zero: 18 + 29 + 1 = 48
  // bytes.
  const std::vector<uint8_t> r = tovreq::GetDriveDump(2, 7, "/logs/v_Frame_2_Drive_7_A.dmp");
  ASSERT_EQ(r.size(), 18u + 29u + 1u);
  // Header fields, little-endian: the header length 18 at offset 0, the TaskID at 2, two zero
  // 32-bit words at 4 and 8, two 0xFF bytes at 12 and 13, the arguments 2 and 7 at 14 and 15, and
  // the path length 29 at 16.
  EXPECT_EQ(Le16(r.data()), 18);
  EXPECT_EQ(Le16(r.data() + 2), TovDebTaskId::GetDriveDump);
  EXPECT_EQ(Le32(r.data() + 4), 0u);
  EXPECT_EQ(Le32(r.data() + 8), 0u);
  EXPECT_EQ(r[12], 0xFF);
  EXPECT_EQ(r[13], 0xFF);
  EXPECT_EQ(r[14], 2);
  EXPECT_EQ(r[15], 7);
  EXPECT_EQ(Le16(r.data() + 16), 29);
  EXPECT_EQ(std::string(r.begin() + 18, r.end() - 1), "/logs/v_Frame_2_Drive_7_A.dmp");
  EXPECT_EQ(r.back(), 0);
  // GetSRCLog: the car number at 17, the name's length at 18.
  const std::vector<uint8_t> s = tovreq::GetSRCLog(5, ShuttleCarNumber(0x60), "x");
  EXPECT_EQ(Le16(s.data() + 2), TovDebTaskId::GetSRCLog);
  EXPECT_EQ(s[15], 5);
  EXPECT_EQ(s[16], 0);
  EXPECT_EQ(s[17], 16);
  // The name "x" has its length 1 at offset 18, and its byte follows at 20.
  EXPECT_EQ(Le16(s.data() + 18), 1);
  EXPECT_EQ(s[20], 'x');
  // Readers refuse records too short for what they read.
  EXPECT_FALSE(tovreq::ReadLogFetch(std::span<const uint8_t>(r.data(), 23)));
  EXPECT_EQ(RecordStatus(std::span<const uint8_t>(r.data(), 8)), tov::kDebNoOutput);
}

}  // namespace
