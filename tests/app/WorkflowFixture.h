// The fixture for workflow tests: the simulated library (the q470sim server
// in-process on a real pseudo-terminal, with a scenario and its faults), the
// production link (debug control, packet link, command tasks) and a document
// whose UI answers from the test's script. A test connects, states what the
// engineer is asked and answers, runs a command as the menus do, and checks
// the event list, the boxes and the files against what the simulator served.
//
//   class DriveLogsTest : public WorkflowTest {};
//   TEST_F(DriveLogsTest, DumpsEveryChosenDrive) {
//     Connect(R"({"library": {"firmware_level": "8420"}})");
//     ui.ExpectPicker(kLogsFolderTitle, LogsDir()) ... ;
//     EXPECT_EQ(Run(kBtnDriveGetLogs), Outcome::Completed);
//     EXPECT_EQ(NewEvents(), (QStringList{...}));
//     EXPECT_EQ(ReadFile("visit_Frame_1_Drive_1_A.dmp"), DriveDump(1, 1));
//   }
#pragma once

#include <QDir>
#include <QFile>
#include <memory>

#include "AppTestSupport.h"
#include "app/MurPxDoc.h"
#include "app/MurPxLink.h"
#include "app/jobs/MurPxJob.h"
#include "app/workflows/MurPxWorkflow.h"
#include "framework/TovResult.h"
#include "sim/Logs.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

/// Expected boxes and event lines of a refused command: "%R" stands for the
/// result text of "Ack is not returned." (in a box, and as an event line).
inline QStringList RefusalBoxes(QStringList boxes) {
  boxes.replaceInStrings("%R", QString::fromStdString(FormatResultCode(tov::kDebNoAck)));
  return boxes;
}
inline QStringList RefusalEvents(QStringList lines) {
  lines.replaceInStrings("%R", ResultLine(tov::kDebNoAck));
  return lines;
}

/// Serves scenario (JSON applied on top of the default library) on a
/// pseudo-terminal linked at linkPath, on a thread of the server's own.
inline void StartSimulator(q470sim::Server& server, const std::string& scenario,
                           const std::string& linkPath, const std::string& transcript = "") {
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  ASSERT_TRUE(q470sim::LoadScenario(scenario, &cfg, &faults, &err)) << err;
  q470sim::ServerOptions opt;
  opt.link = linkPath;
  opt.transcript = transcript;
  ASSERT_TRUE(server.Open(cfg, faults, opt, &err)) << err;
  server.Start();
}

/// The logs-folder picker's title.
inline const QString kLogsFolderTitle = QStringLiteral("Select the folder for collected logs");

class WorkflowTest : public ::testing::Test {
 protected:
  /// Serves scenario (JSON applied on top of the default library) and
  /// connects the tool to it: port opened, library identified, advisory box
  /// answered. timeoutMs sets the first two session time-outs.
  void Connect(const std::string& scenario = "{}", int timeoutMs = 5000) {
    const std::string link = (sandbox.Path() + "/ttyQ470").toStdString();
    StartSimulator(server, scenario, link,
                   recordTranscript ? (sandbox.Path() + "/transcript.txt").toStdString() : "");
    if (HasFatalFailure()) return;
    ToolSettings s = ToolSettings::Defaults();
    s.port = QString::fromStdString(link);
    s.commandTimeout = s.responseTimeout = timeoutMs;
    doc = std::make_unique<CMurPxDoc>(s, MakeDebCtrlLink(), ui);
    doc->ConnectionSetUp();
    ASSERT_TRUE(doc->IsPortOpen()) << ui.BoxTexts().join(" | ").toStdString();
    mark_ = doc->Events().History().size();
    boxMark_ = ui.boxes.size();
  }

  ~WorkflowTest() override {
    doc.reset();
    server.Stop();
  }
  void TearDown() override { ui.ExpectAllAsked(); }

  /// Runs command id as the menus and buttons do (workflow runner included).
  Outcome Run(int id) { return RunCommandWorkflow(*doc, id); }

  /// Event-list lines added since Connect.
  QStringList NewEvents() const { return doc->Events().History().mid(mark_); }
  /// Texts of the boxes shown since Connect.
  QStringList NewBoxes() const {
    QStringList t;
    for (size_t i = boxMark_; i < ui.boxes.size(); ++i) t << ui.boxes[i].text;
    return t;
  }
  /// A logs folder inside the test's sandbox (created), without trailing "/".
  QString LogsDir() const {
    const QString d = sandbox.Path() + "/logs";
    QDir().mkpath(d);
    return d;
  }
  /// The path of a file in the logs folder.
  QString LogsFile(const QString& name) const { return LogsDir() + "/" + name; }
  /// A file's bytes, as the simulator's byte type.
  q470sim::Bytes ReadFile(const QString& name) const {
    QFile f(LogsFile(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return q470sim::Bytes(b.begin(), b.end());
  }
  /// The files in the logs folder, sorted.
  QStringList LogsFiles() const { return QDir(LogsDir()).entryList(QDir::Files, QDir::Name); }

  /// The dump the simulator serves for a drive (frame and position from 1).
  q470sim::Bytes DriveDump(int frame, int position) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) {
      if (const q470sim::DriveConfig* d = lib.FindDrive(frame, position)) {
        out = q470sim::MakeDriveDump(lib, frame, *d);
      }
    });
    return out;
  }
  /// The log the simulator serves for a shuttle car's log type.
  q470sim::Bytes ShuttleLog(uint8_t car, uint8_t type) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) {
      bool ok = false;
      out = lib.ShuttleLog(car, type, &ok);
    });
    return out;
  }

  /// The simulator's transcript so far (recordTranscript set before Connect).
  QString Transcript() const {
    QFile f(sandbox.Path() + "/transcript.txt");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
  }

  /// The log the simulator serves for a node's log type (for an event log
  /// that comes in halves, the next half).
  q470sim::Bytes LibraryLog(uint8_t node, uint8_t type) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) {
      bool ok = false;
      out = lib.Log(node, type, &ok);
    });
    return out;
  }

  ProfileSandbox sandbox;
  /// Record every packet (Transcript()); set before Connect.
  bool recordTranscript = false;
  ScriptedUi ui;
  q470sim::Server server;
  std::unique_ptr<CMurPxDoc> doc;

 private:
  qsizetype mark_ = 0;
  size_t boxMark_ = 0;
};
