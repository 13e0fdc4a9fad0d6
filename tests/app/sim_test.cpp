// The application against the simulated library: the production link (debug
// control manager, packet link, command tasks) on a real pseudo-terminal,
// q470-sim serving the other end in-process. Built once the debug control,
// the command set and the simulator are part of the tree.

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include "AppTestSupport.h"
#include "WorkflowFixture.h"
#include "app/MurPelixApp.h"
#include "app/MurPxCommands.h"
#include "app/MurPxDoc.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxView.h"
#include "framework/TovPortMessages.h"
#include "platform/Errors.h"
#include "platform/Serial.h"
#include "sim/Scenario.h"
#include "sim/Server.h"

namespace {

class SimTest : public ::testing::Test {
 protected:
  /// Starts the simulator with a scenario on top of the default library.
  void StartSim(const std::string& scenario) {
    const std::string link = (sandbox.Path() + "/ttyQ470").toStdString();
    StartSimulator(server, scenario, link);
    port = QString::fromStdString(link);
  }
  /// Starts the tool as main does, on the given port, and connects.
  void StartTool(const QString& toolPort, int commandTimeout = 5000, int speed = 115200) {
    {
      QSettings profile = ProfileSandbox::Profile();
      profile.setValue("Comm Settings/Port", toolPort);
      profile.setValue("Comm Settings/Port Speed", speed);
      profile.setValue("Settings/CommandTimeout", commandTimeout);
      profile.setValue("Settings/ResponseTimeout", commandTimeout);
    }
    app = std::make_unique<CMurPelixApp>(ui, &MakeDebCtrlLink);
    ASSERT_TRUE(app->InitInstance(false));
    app->Doc()->ConnectionSetUp();
  }
  ~SimTest() override {
    if (app) app->ExitInstance();
    server.Stop();
  }
  QStringList EventLines() const {
    QStringList l;
    QListWidget* list = app->Frame()->View()->EventList();
    for (int i = 0; i < list->count(); ++i) l << list->item(i)->text();
    return l;
  }
  std::set<int> EnabledButtons() const {
    std::set<int> on;
    for (int id : {1000, 1006, 1017, 1018, 1088, 1197, 1198, 2113, 2114}) {
      if (app->Frame()->View()->Button(id)->isEnabled()) on.insert(id);
    }
    return on;
  }

  ProfileSandbox sandbox;
  ScriptedUi ui;
  q470sim::Server server;
  QString port;
  std::unique_ptr<CMurPelixApp> app;
};

TEST_F(SimTest, IdentifiesTheSimulatedLibrary) {
  StartSim(R"({"library": {"firmware_level": "8420"}})");
  StartTool(port);
  const QStringList lines = EventLines();
  ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], "Opened the debug port " + port + " at 115200 baud.");
  EXPECT_TRUE(lines[1].startsWith("Found Active Nodes: ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("ACC1 ")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "Found library codelevel 8420");
  EXPECT_EQ(lines[3], "Found Number of Frames: 3");
  EXPECT_EQ(app->Frame()->windowTitle(), "Pelix - " + port);
  EXPECT_EQ(EnabledButtons(), (std::set<int>{1000, 1006, 1017, 1018, 1088, 1197, 2113, 2114}));
  EXPECT_EQ(ui.BoxTexts(),
            QStringList{"This version of Pelix is acceptable for the 8420 level of library firmware."});
  EXPECT_EQ(app->Doc()->Config().firmwareLevel, "8420");
  EXPECT_EQ(app->Doc()->Config().numDriveFrames, 3);
  EXPECT_TRUE(app->Doc()->IsPortOpen());
}

TEST_F(SimTest, NewerFirmwareWarns) {
  StartSim(R"({"library": {"firmware_level": "A460"}})");
  StartTool(port);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text,
            "This version of Pelix was released with library firmware level A450. Please go to "
            "the QVS website and check if a more recent version of Pelix is available.");
  EXPECT_EQ(ui.boxes.back().flags & 0xF0, plat::kMbIconWarning);
}

TEST_F(SimTest, APortThatCannotBeOpenedWarnsAndStaysDisconnected) {
  StartTool(sandbox.Path() + "/no-such-dir/ttyQ470");
  ASSERT_EQ(ui.boxes.size(), 1u);
  const QString device = sandbox.Path() + "/no-such-dir/ttyQ470";
  EXPECT_TRUE(ui.boxes[0].text.startsWith("Cannot open the debug port " + device + ": RC("))
      << ui.boxes[0].text.toStdString();
  EXPECT_TRUE(EventLines().contains(ui.boxes[0].text.section('\n', 0, 0)));
  EXPECT_EQ(app->Frame()->windowTitle(), "Pelix - Disconnected");
  EXPECT_FALSE(app->Doc()->IsPortOpen());
  EXPECT_TRUE(EnabledButtons().empty());
}

TEST_F(SimTest, ALibraryThatDoesNotAnswerIsClosedAgain) {
  StartSim(R"({"faults": {"no_answer": ["54 01"]}})");
  StartTool(port, 500);
  ASSERT_FALSE(ui.boxes.empty());
  // The box names the device and its speed and says what to check.
  EXPECT_EQ(ui.boxes[0].text,
            "No answer from the library through the debug port " + port + " at 115200 baud: " +
                QString::fromStdString(FormatResultCode(plat::kErrTimeout)) +
                "Check that the cable joins this computer to the library's debug port, that it is plugged "
                "into " + port + ", and that the library's debug port runs at 115200 baud (Comm Properties).");
  EXPECT_EQ(app->Frame()->windowTitle(), "Pelix - Disconnected");
  EXPECT_FALSE(app->Doc()->IsPortOpen());
  EXPECT_TRUE(EnabledButtons().empty());
}

TEST_F(SimTest, AnOpenThatFailsLeavesThePortTrulyClosed) {
  // The profile holds a speed no line takes (what a speed typed as "abc"
  // used to become): the device opens, then refuses its settings.
  StartSim("{}");
  StartTool(port, 5000, 0);
  const std::string tty = port.toStdString();
  EXPECT_EQ(ui.BoxTexts(),
            QStringList{QString::fromStdString(TovPortOpenFailureText(tty, plat::kErrInvalidParameter)).trimmed()});
  CMurPxMainFrame& frame = *app->Frame();
  frame.UpdateCommandStates();
  EXPECT_FALSE(app->Doc()->IsPortOpen());
  EXPECT_EQ(frame.windowTitle(), "Pelix - Disconnected");
  EXPECT_TRUE(EnabledButtons().empty());
  EXPECT_TRUE(frame.Action(kCmdOpenCommPort)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdCloseCommPort)->isEnabled());
  EXPECT_FALSE(frame.Action(kCmdLibrarySerialLength)->isEnabled());
  // The device and its lock are released: another program can take it.
  int fd = -1;
  EXPECT_EQ(plat::SerialOpen(tty, &fd), 0u);
  if (fd >= 0) plat::SerialClose(fd);

  // A supported speed opens it and identifies the library.
  ui.onAsk[CommPropertiesRequest::kDialog] = [](const DialogQuestion& q) {
    ToolSettings s = q.As<CommPropertiesRequest>().settings;
    s.portSpeed = 115200;
    return std::any(s);
  };
  frame.RunCommand(kCmdCommProperties);
  frame.UpdateCommandStates();
  EXPECT_TRUE(app->Doc()->IsPortOpen());
  EXPECT_EQ(frame.windowTitle(), "Pelix - " + port);
  EXPECT_FALSE(frame.Action(kCmdOpenCommPort)->isEnabled());
  EXPECT_TRUE(frame.Action(kCmdCloseCommPort)->isEnabled());
  EXPECT_EQ(EnabledButtons(), (std::set<int>{1000, 1006, 1017, 1018, 1088, 1197, 2113, 2114}));
}

TEST_F(SimTest, ShuttleCarButtonsSayWhatTheyCanDo) {
  StartSim(R"({"shuttle_cars": [{"node": "0xFF"}]})");
  StartTool(port);
  QPushButton* load = app->Frame()->View()->Button(kBtnShuttleLoadCode);
  QPushButton* logs = app->Frame()->View()->Button(kBtnShuttleGetLogs);
  EXPECT_TRUE(load->toolTip().startsWith("Load code into a shuttle car through its shuttle manager."));
  EXPECT_TRUE(logs->toolTip().startsWith("Collect the logs of the shuttle cars"));
  for (QPushButton* b : {load, logs}) {
    EXPECT_TRUE(b->toolTip().endsWith("This library has no shuttle manager card, so it has no shuttle cars."))
        << b->toolTip().toStdString();
  }
  // Once closed nothing is known of the library any more.
  app->Doc()->ClosePort();
  EXPECT_FALSE(logs->toolTip().contains("no shuttle manager"));
}

TEST_F(SimTest, TheDriveGetLogsButtonRunsItsWorkflow) {
  StartSim("{}");
  StartTool(port);
  const QString dir = sandbox.Path() + "/logs";
  QDir().mkpath(dir);
  ui.ExpectPicker("Select the folder for collected logs", dir)
      .ExpectAnswer<SelectDrivesRequest>({{0, 2}})
      .ExpectAnswer<BatchNameRequest>("gui");
  app->Frame()->View()->Button(1017)->click();
  ui.ExpectAllAsked();
  const QStringList lines = EventLines();
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.mid(lines.size() - 3),
            (QStringList{dir + "/gui_Frame_1_Drive_3_A.dmp", dir + "/gui_Frame_1_Drive_3_B.dmp",
                         "Get Drive Log Complete"}));
  EXPECT_TRUE(QFileInfo(dir + "/gui_Frame_1_Drive_3_B.dmp").size() > 0);
}

// The GUI program asked to quit by a signal (a logout, Ctrl+C, a closed
// terminal) ends as its Exit does: the settings are written and the traces
// closed, also while a message box waits for an answer. Its traces show the
// identification while it runs.
TEST_F(SimTest, TheProgramQuitsNormallyOnTermIntAndHup) {
  StartSim(R"({"library": {"firmware_level": "8420"}})");
  const QString home = sandbox.Path() + "/child";
  const QString config = home + "/config/ZEL/Pelix v5 10.conf";
  const QString traces = home + "/state/pelix";
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    QDir(home).removeRecursively();
    {
      QSettings profile(config, QSettings::IniFormat);
      profile.setValue("Comm Settings/Port", port);
    }
    const std::string program = std::string(PELIX_BIN_DIR) + "/pelix";
    const std::string env[] = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (home + "/config").toStdString(),
                               "XDG_STATE_HOME=" + (home + "/state").toStdString(),
                               "XDG_DATA_HOME=" + (home + "/data").toStdString(),
                               "XDG_RUNTIME_DIR=" + sandbox.Path().toStdString(),
                               "ASAN_OPTIONS=detect_leaks=0",
                               // A ThreadSanitizer build of the program needs the
                               // suppressions for Qt that this test runs with.
                               "TSAN_OPTIONS=" + std::string(std::getenv("TSAN_OPTIONS") ? std::getenv("TSAN_OPTIONS") : "")};
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The port traffic of the identification reaches the trace while the
    // program runs.
    const QString pio = traces + "/PelixPio.TOVLOG";
    QDeadlineTimer deadline(60000);
    auto pioText = [&] {
      QFile f(pio);
      return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    while (!pioText().contains("Received Debug Port packet.") && !deadline.hasExpired()) QThread::msleep(50);
    EXPECT_TRUE(pioText().contains("Received Debug Port packet."));

    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    pid_t done = 0;
    for (deadline.setRemainingTime(60000); (done = ::waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired();) {
      QThread::msleep(20);
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QFile err(traces + "/PelixErr.TOVLOG");
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_TRUE(err.readAll().endsWith("\r\n\r\n")) << "the trace was not stopped";
    QSettings written(config, QSettings::IniFormat);
    EXPECT_EQ(written.value("Comm Settings/Port Speed").toInt(), 115200) << "the settings were not written";
  }
}

}  // namespace
