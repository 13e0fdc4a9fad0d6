// Start-up, connection, identification and the menus, with the library's
// answers played by a scripted session.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "ScriptedLink.h"
#include "app/MurPelixApp.h"
#include "app/MurPxCommands.h"
#include "app/MurPxDoc.h"
#include "app/MurPxMainFrame.h"
#include "app/MurPxView.h"
#include "app/MurPxWidgetUi.h"
#include "app/dialogs/MurPxDlgCommProperties.h"
#include "app/dialogs/MurPxDlgHelpTopics.h"
#include "app/jobs/MurPxJob_GetActiveNodes.h"
#include "framework/TovBytes.h"
#include "framework/TovLogger.h"
#include "framework/TovPortMessages.h"

namespace {

/// The simulated library's answers to the identification tasks.
struct Library {
  // These node bytes appear in the event list as OPC1 ACC1 MCP1 MCP2 (see
  // ConnectsAndIdentifiesTheLibrary).
  std::vector<uint8_t> nodes = {0x21, 0x31, 0x41, 0x42};
  std::string level = "8420";
  uint16_t frames = 2;
  // A nonzero status makes the node or count task fail, while its payload is still sent.
  uint32_t nodeStatus = 0;
  uint32_t countStatus = 0;

  // Chooses the answer by the TaskID at offset 2. Any other task gets a nonzero status and an
  // empty payload.
  ScriptedReply operator()(std::span<const uint8_t> in) const {
    ScriptedReply r;
    switch (Le16(in.data() + 2)) {
      case TovDebTaskId::GetActiveNode:
        r.status = nodeStatus;
        // A count byte, then the node bytes; four nodes give a 5-byte payload.
        r.payload.push_back(static_cast<uint8_t>(nodes.size()));
        r.payload.insert(r.payload.end(), nodes.begin(), nodes.end());
        break;
      case TovDebTaskId::GetCodeVersion:
        // The length byte counts the terminating zero: "8420" gives 5, then the four characters,
        // then 0.
        r.payload.push_back(static_cast<uint8_t>(level.size() + 1));
        r.payload.insert(r.payload.end(), level.begin(), level.end());
        r.payload.push_back(0);
        break;
      case TovDebTaskId::GetInstalledDevicesNum: {
        r.status = countStatus;
        // Nine little-endian 16-bit counts fill bytes 0 to 17, and byte 18 carries 0x5A as the
        // extra device byte. The document keeps that byte only for levels from 4600 upward (see
        // LevelBelow4600IgnoresTheExtraDeviceByte).
        r.payload.assign(19, 0);
        // The first three counts become numDriveFrames, numDrives and numSTEs, as
        // ConnectsAndIdentifiesTheLibrary checks.
        const uint16_t counts[9] = {frames, 6, 300, 10, 2, 1, 6, 0, 9};
        for (int i = 0; i < 9; ++i) PutLe16(r.payload.data() + 2 * i, counts[i]);
        r.payload[18] = 0x5A;
        break;
      }
      default: r.status = 0x20200003; break;
    }
    return r;
  }
};

// Removes the accelerator marker so menu and button texts compare as they are shown.
QString Plain(QString text) { return text.remove('&'); }

class AppTest : public ::testing::Test {
 protected:
  /// Starts the application as main does, without showing the window.
  void Start(const QString& port, Library lib = {}) {
    // A null port leaves the profile without a port; that is the first-start case, which opens the
    // port dialog instead of the port.
    if (!port.isNull()) {
      QSettings profile = ProfileSandbox::Profile();
      profile.setValue("Comm Settings/Port", port);
    }
    library = lib;
    // The application calls this factory itself, so link is set only once InitInstance builds the
    // link. The script reads library through this, so the Library assigned just above is the one
    // that answers.
    app = std::make_unique<CMurPelixApp>(ui, [this] {
      auto l = std::make_unique<ScriptedLink>();
      link = l.get();
      link->script = [this](std::span<const uint8_t> in) { return library(in); };
      return l;
    });
    ASSERT_TRUE(app->InitInstance(false));
    doc = app->Doc();
    frame = app->Frame();
    view = frame->View();
    doc->ConnectionSetUp();
    // Joins the session thread the connection started, so the checks after Start read what it left
    // behind.
    link->Join();
  }
  ~AppTest() override {
    // Only if Start created an app; IdentificationOutcomes exits and resets its own after each
    // case.
    if (app) app->ExitInstance();
  }

  QStringList EventLines() const {
    QStringList l;
    for (int i = 0; i < view->EventList()->count(); ++i) l << view->EventList()->item(i)->text();
    return l;
  }
  std::set<int> EnabledButtons() const {
    std::set<int> on;
    // Only these nine buttons are examined; the set holds those that are enabled.
    for (int id : {1000, 1006, 1017, 1018, 1088, 1197, 1198, 2113, 2114}) {
      if (view->Button(id)->isEnabled()) on.insert(id);
    }
    return on;
  }

  ProfileSandbox sandbox;
  ScriptedUi ui;
  Library library;
  std::unique_ptr<CMurPelixApp> app;
  ScriptedLink* link = nullptr;
  CMurPxDoc* doc = nullptr;
  CMurPxMainFrame* frame = nullptr;
  CMurPxView* view = nullptr;
};

TEST_F(AppTest, FirstStartWithoutProfileAsksForThePortInsteadOfOpening) {
  // With no port in the profile, the only dialog is the port properties and OpenPort is never
  // called.
  Start(QString());
  EXPECT_EQ(ui.dialogs, std::vector<QString>{"Communications Port Properties"});
  EXPECT_EQ(link->opens, 0);
  EXPECT_EQ(frame->windowTitle(), "Pelix - Disconnected");
  EXPECT_TRUE(EnabledButtons().empty());
  // The session time-outs come from the settings' defaults.
  EXPECT_EQ(link->timeouts[0], 5000u);
  EXPECT_EQ(link->timeouts[1], 5000u);
  EXPECT_EQ(link->timeouts[2], 5000u);
  // Both trace channels write into the user's state folder.
  EXPECT_TRUE(QFileInfo::exists(sandbox.Path() + "/state/pelix/PelixErr.TOVLOG"));
  EXPECT_TRUE(QFileInfo::exists(sandbox.Path() + "/state/pelix/PelixPio.TOVLOG"));
}

TEST_F(AppTest, ConnectsAndIdentifiesTheLibrary) {
  Start("/dev/ttyQ470");
  EXPECT_EQ(link->opens, 1);
  EXPECT_EQ(link->portName, "/dev/ttyQ470");
  EXPECT_EQ(link->dcb.BaudRate, 115200u);
  EXPECT_EQ(link->dcb.ByteSize, 8);
  EXPECT_EQ(link->dcb.Parity, 0);
  EXPECT_EQ(link->dcb.StopBits, 0);
  EXPECT_EQ(link->dcb.fBinary, 1u);
  // Each flow-control field is unsigned and at least zero, so a sum of zero means every one is
  // off.
  EXPECT_EQ(link->dcb.fOutX + link->dcb.fInX + link->dcb.fOutxCtsFlow + link->dcb.fRtsControl +
                link->dcb.fDtrControl,
            0u);
  // Three tasks in the order submitted, one for each of the three identification lines that follow
  // the open line.
  EXPECT_EQ(link->submitted, (std::vector<uint16_t>{1011, 1026, 1116}));
  EXPECT_EQ(EventLines(), (QStringList{"Opened the debug port /dev/ttyQ470 at 115200 baud.",
                                       "Found Active Nodes: OPC1 ACC1 MCP1 MCP2 ",
                                       "Found library codelevel 8420", "Found Number of Frames: 2"}));
  EXPECT_EQ(frame->windowTitle(), "Pelix - /dev/ttyQ470");
  // Of the nine buttons checked, only 1198 stays off after a full identification.
  EXPECT_EQ(EnabledButtons(), (std::set<int>{1000, 1006, 1017, 1018, 1088, 1197, 2113, 2114}));
  EXPECT_EQ(ui.BoxTexts(),
            QStringList{"This version of Pelix is acceptable for the 8420 level of library firmware."});
  // The low nibble of flags holds the button set and the next nibble the icon, so masking with
  // 0xF0 isolates the icon.
  EXPECT_EQ(ui.boxes[0].flags & 0xF0, plat::kMbIconInformation);
  const CMurPxCfgSysData& cfg = doc->Config();
  EXPECT_EQ(cfg.numActiveNodes, 4);
  EXPECT_EQ(cfg.numDriveFrames, 2);
  EXPECT_EQ(cfg.numDrives, 6);
  EXPECT_EQ(cfg.numSTEs, 300);
  EXPECT_EQ(cfg.numInstalledCPs, 0);
  EXPECT_EQ(cfg.extraDeviceByte, 0x5A);
  // The last line added is selected.
  EXPECT_EQ(view->EventList()->currentRow(), 3);
}

TEST_F(AppTest, IdentificationOutcomes) {
  struct Case {
    const char* name;
    Library lib;
    std::set<int> buttons;
    QString title;
    QStringList lastBoxes;
  };
  Library noCount;
  // Frame count unknown: only 1000, 1006 and 1088 come on, yet the title still names the port.
  noCount.countStatus = kDebFramesUnknown;
  Library oldLevel;
  oldLevel.level = "4500";
  // An older level with 40 frames is still accepted and enables the same buttons as a full
  // identification.
  oldLevel.frames = 40;
  Library newer;
  // A newer level gives the advice box instead of the acceptance box, with the buttons unchanged.
  newer.level = "A460";
  Library failed;
  // A failed node query leaves the tool disconnected, with the formatted result as the only box.
  failed.nodeStatus = 0x20420014;
  Library silent;
  // An empty node list shows the acceptance box first and then the no-response box, and ends
  // disconnected.
  silent.nodes.clear();
  const Case cases[] = {
      {"library only", noCount, {1000, 1006, 1088}, "Pelix - /dev/ttyQ470",
       {"This version of Pelix is acceptable for the 8420 level of library firmware."}},
      {"old level, many frames", oldLevel, {1000, 1006, 1017, 1018, 1088, 1197, 2113, 2114},
       "Pelix - /dev/ttyQ470",
       {"This version of Pelix is acceptable for the 4500 level of library firmware."}},
      {"newer firmware", newer, {1000, 1006, 1017, 1018, 1088, 1197, 2113, 2114}, "Pelix - /dev/ttyQ470",
       {"This version of Pelix was released with library firmware level A450. Please go to the "
        "QVS website and check if a more recent version of Pelix is available."}},
      {"node query fails", failed, {}, "Pelix - Disconnected",
       {QString::fromStdString(FormatResultCode(0x20420014))}},
      {"no active node", silent, {}, "Pelix - Disconnected",
       {"This version of Pelix is acceptable for the 8420 level of library firmware.",
        QString::fromLatin1(kNoResponseText)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes are cleared for each case so it compares only its own; the app is reset at the end so
    // the next Start builds a fresh link.
    ui.boxes.clear();
    Start("/dev/ttyQ470", c.lib);
    EXPECT_EQ(EnabledButtons(), c.buttons);
    EXPECT_EQ(frame->windowTitle(), c.title);
    EXPECT_EQ(ui.BoxTexts(), c.lastBoxes);
    app->ExitInstance();
    app.reset();
  }
}

TEST_F(AppTest, FramesUnknownStillConnectsWithItsLine) {
  Library lib;
  lib.countStatus = kDebFramesUnknown;
  Start("/dev/ttyQ470", lib);
  EXPECT_TRUE(doc->IsPortOpen());
  EXPECT_EQ(EventLines().last(), "Failed to get the number of installed frames.");
  EXPECT_EQ(doc->Config().numDriveFrames, 0);
  // Frame-bound commands stay off, port-bound ones are on.
  frame->UpdateCommandStates();
  // Frame-bound commands stay off because numDriveFrames is 0; port-bound ones only need the open
  // port.
  EXPECT_FALSE(frame->Action(kCmdChangeDriveSerial)->isEnabled());
  EXPECT_TRUE(frame->Action(kCmdLibrarySerialLength)->isEnabled());
}

TEST_F(AppTest, LevelBelow4600IgnoresTheExtraDeviceByte) {
  Library lib;
  lib.level = "4599";
  Start("/dev/ttyQ470", lib);
  // 0x5A is still served, but level 4599 lies below 4600, so the byte stays 0.
  EXPECT_EQ(doc->Config().extraDeviceByte, 0);
}

TEST_F(AppTest, PortThatCannotBeOpenedWarnsWithCodeAndText) {
  // No scripted answers: the warning box must not need one.
  ui.answers = {};
  auto startFailing = [] {
    QSettings profile = ProfileSandbox::Profile();
    profile.setValue("Comm Settings/Port", "/dev/ttyNONE");
  };
  startFailing();
  app = std::make_unique<CMurPelixApp>(ui, [this] {
    auto l = std::make_unique<ScriptedLink>();
    link = l.get();
    // A nonzero open result keeps the port closed, so no identification session starts.
    link->openResult = 2;
    return l;
  });
  ASSERT_TRUE(app->InitInstance(false));
  app->Doc()->ConnectionSetUp();
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The device and the platform's wording, in the box and the event list.
  const QString failure = QString::fromStdString(TovPortOpenFailureText("/dev/ttyNONE", 2)).trimmed();
  // The code appears as eight hexadecimal digits inside RC(...).
  EXPECT_TRUE(failure.startsWith("Cannot open the debug port /dev/ttyNONE: RC(00000002)")) << failure.toStdString();
  EXPECT_EQ(ui.boxes[0].text, failure);
  EXPECT_EQ(ui.boxes[0].flags & 0xF0, plat::kMbIconWarning);
  // Each line of the failure text becomes its own event line.
  EXPECT_EQ(app->Doc()->Events().History(), failure.split('\n'));
  EXPECT_EQ(app->Frame()->windowTitle(), "Pelix - Disconnected");
  EXPECT_EQ(link->sessions, 0);
}

TEST_F(AppTest, UnchangedCommPropertiesNeitherClosesNorReopens) {
  Start("/dev/ttyQ470");
  // Answering with the settings the dialog was given means nothing changed.
  ui.onAsk[CommPropertiesRequest::kDialog] = [](const DialogQuestion& q) {
    return std::any(q.As<CommPropertiesRequest>().settings);
  };
  frame->RunCommand(kCmdCommProperties);
  EXPECT_EQ(link->opens, 1);
  EXPECT_EQ(link->closes, 0);

  // A changed speed closes the port and opens it again with the new value.
  ui.onAsk[CommPropertiesRequest::kDialog] = [](const DialogQuestion& q) {
    ToolSettings s = q.As<CommPropertiesRequest>().settings;
    s.portSpeed = 38400;
    return std::any(s);
  };
  frame->RunCommand(kCmdCommProperties);
  // Reopening starts a new identification session; joining it lets the counts settle before they
  // are read.
  link->Join();
  EXPECT_EQ(link->closes, 1);
  EXPECT_EQ(link->opens, 2);
  EXPECT_EQ(link->dcb.BaudRate, 38400u);
  EXPECT_EQ(doc->Settings().portSpeed, 38400);
}

TEST_F(AppTest, APortChosenAwayFromStaysOnOffer) {
  Start("/dev/ttyQ470");
  std::vector<QStringList> offered;
  ui.onAsk[CommPropertiesRequest::kDialog] = [&offered](const DialogQuestion& q) {
    offered.push_back(q.As<CommPropertiesRequest>().used);
    ToolSettings s = q.As<CommPropertiesRequest>().settings;
    // Toggles between two ports, so the second dialog is offered both in its used list.
    s.port = s.port == "/dev/ttyQ470" ? "/dev/ttyUSB7" : "/dev/ttyQ470";
    return std::any(s);
  };
  frame->RunCommand(kCmdCommProperties);
  link->Join();
  frame->RunCommand(kCmdCommProperties);
  link->Join();
  ASSERT_EQ(offered.size(), 2u);
  // The used list grows with each port opened: first only the start port, then both, in the order
  // they were used.
  EXPECT_EQ(offered[0], QStringList{"/dev/ttyQ470"});
  EXPECT_EQ(offered[1], (QStringList{"/dev/ttyQ470", "/dev/ttyUSB7"}));
  // Each change closed one port and opened the other, in the event list.
  const QStringList lines = EventLines();
  EXPECT_TRUE(lines.contains("Closed the debug port /dev/ttyQ470.")) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains("Opened the debug port /dev/ttyUSB7 at 115200 baud.")) << lines.join('|').toStdString();
}

TEST_F(AppTest, CommPropertiesDialogListsDevicesAndMapsItsLists) {
  ToolSettings s = ToolSettings::Defaults();
  s.port = "/tmp/sim/ttyQ470";
  s.byteSize = 7;
  s.stopBits = 2;
  s.parity = 2;
  // The configured port is listed first, ahead of the devices passed in.
  CMurPxDlgCommProperties dlg(s, nullptr, {"/dev/ttyUSB0", "/dev/ttyACM0"});
  QStringList items;
  for (int i = 0; i < dlg.PortCombo()->count(); ++i) items << dlg.PortCombo()->itemText(i);
  EXPECT_EQ(items, (QStringList{"/tmp/sim/ttyQ470", "/dev/ttyUSB0", "/dev/ttyACM0"}));
  EXPECT_EQ(dlg.PortCombo()->currentText(), "/tmp/sim/ttyQ470");
  EXPECT_EQ(dlg.DataBitsList()->currentText(), "7");
  EXPECT_EQ(dlg.StopBitsList()->currentText(), "2");
  EXPECT_EQ(dlg.ParityList()->currentText(), "Even");
  EXPECT_EQ(dlg.SpeedCombo()->count(), 15);
  EXPECT_EQ(dlg.Result(), s);
  struct {
    const char* text;
    int32_t speed;
  } speeds[] = {{"57600", 57600}, {"fast", 0}, {"", 0}, {"9600 baud", 9600}};
  for (const auto& c : speeds) {
    dlg.SpeedCombo()->setEditText(c.text);
    EXPECT_EQ(dlg.Result().portSpeed, c.speed) << c.text;
  }
}

TEST_F(AppTest, CommPropertiesRefusesSpeedsThatAreNoSupportedWholeNumber) {
  CMurPxDlgCommProperties dlg(ToolSettings::Defaults(), nullptr, {"/dev/ttyUSB0"});
  QStringList told;
  dlg.tell = [&told](const QString& t) { told << t; };
  struct {
    const char* text;
    bool refused;
  } cases[] = {{"abc", true},    {"12x", true},      {"", true},      {"  ", true},     {"-9600", true},
               {"9600.5", true}, {"0", true},        {"12", true},    {"4000001", true},
               {"99999999999999999999", true},       {"50", false},   {" 57600 ", false},
               {"115200", false}, {"4000000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    told.clear();
    // Reset first, so a refused accept leaves Rejected rather than the previous case's Accepted.
    dlg.setResult(QDialog::Rejected);
    dlg.SpeedCombo()->setEditText(QString::fromLatin1(c.text));
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, !c.refused);
    ASSERT_EQ(told.size(), c.refused ? 1 : 0);
    if (!c.refused) continue;
    // The box names what was typed and the speeds that would do.
    EXPECT_TRUE(told[0].contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(c.text).trimmed())) ||
                told[0].contains(QStringLiteral(" %1 baud").arg(QString::fromLatin1(c.text).trimmed())))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("from 50 to 4000000 baud")) << told[0].toStdString();
    EXPECT_EQ(told[0], SpeedProblem(QString::fromLatin1(c.text)));
  }
  // The last case, 4000000, was accepted and stays in the combo.
  EXPECT_EQ(dlg.Result().portSpeed, 4000000);
}

TEST_F(AppTest, MenusWithThePortClosed) {
  Start(QString());
  frame->UpdateCommandStates();
  QStringList enabled;
  for (QAction* a : frame->CommandsMenuWidget()->actions()) {
    if (a->isEnabled()) enabled << Plain(a->text());
  }
  // With the port closed, only these four commands of the thirty in the menu are enabled.
  EXPECT_EQ(enabled, (QStringList{"View Error Log", "Memory Verification / Correction",
                                  "Directly Connected Shuttle Car Code Load", "Jiggle ERP Settings"}));
  EXPECT_EQ(frame->CommandsMenuWidget()->actions().size(), 30);
  EXPECT_EQ(Plain(frame->CommandsMenuWidget()->actions().back()->text()), "Analyze CAN Bus Status");
  struct {
    int id;
    const char* text;
    bool on;
  } others[] = {{kCmdOpenCommPort, "Open Comm Port", true},
                {kCmdCloseCommPort, "Close Comm Port", false},
                {kCmdCommProperties, "Comm Properties...", true},
                {kCmdEnableServiceCommands, "Enable Servie Commands", false},
                {kCmdLogFileLocation, "Log File Location...", true},
                {kCmdHelpTopics, "Help Topics", true},
                {kCmdAbout, "About", true}};
  for (const auto& o : others) {
    ASSERT_NE(frame->Action(o.id), nullptr) << o.text;
    EXPECT_EQ(Plain(frame->Action(o.id)->text()), o.text);
    EXPECT_EQ(frame->Action(o.id)->isEnabled(), o.on) << o.text;
  }
  // Working buttons keep their texts.
  EXPECT_EQ(Plain(view->Button(kBtnLibraryLoadCode)->text()), "Load Code");
  EXPECT_EQ(Plain(view->Button(kBtnShuttleGetLogs)->text()), "Get Logs");
  EXPECT_EQ(Plain(view->Button(kBtnRemoteService)->text()), "Configure Remote Service");
  EXPECT_EQ(Plain(view->Button(kBtnQuit)->text()), "Quit");
}

TEST_F(AppTest, CommandsApplyGatesAndNeverFailSilently) {
  Library lib;
  // With level A120 the accessor-gain command is stopped by its level gate, which names the
  // allowed range.
  lib.level = "A120";
  Start("/dev/ttyQ470", lib);
  ui.boxes.clear();
  frame->RunCommand(kCmdAccessorGain);
  EXPECT_EQ(ui.BoxTexts(), QStringList{"This function is only valid on a library running firmware "
                                       "with a minimum level of 7381 and a maximum of 8000."});
  ui.boxes.clear();
  // A command without a workflow says so, by its name.
  for (const CommandRow& row : CommandTable()) {
    // Looks for the first enabled command that has no workflow, no gate, no node need and no
    // handler; only that one runs, then the loop stops.
    if (row.workflow != nullptr || row.gate.min != nullptr || row.gate.max != nullptr || row.needsNodes ||
        !frame->Catalogue().IsCommandEnabled(row.id) || frame->Catalogue().HasHandler(row.id)) {
      continue;
    }
    ui.boxes.clear();
    frame->RunCommand(row.id);
    EXPECT_EQ(ui.BoxTexts(), QStringList{NotAvailableText(row.id)}) << row.text;
    break;
  }

  // A plugged-in handler runs instead, after the gate.
  int ran = 0;
  // A handler replaces the not-available box, so no box appears and the handler runs once.
  frame->Catalogue().SetHandler(kCmdViewErrorLog, [&](CMurPxDoc&) { ++ran; });
  ui.boxes.clear();
  frame->RunCommand(kCmdViewErrorLog);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(AppTest, NodeCommandsNeedANodeList) {
  Start(QString());
  int ran = 0;
  frame->Catalogue().SetHandler(kCmdResetCfCard, [&](CMurPxDoc&) { ++ran; });
  // Opening the port directly skips identification, so the node list stays empty and the node gate
  // refuses.
  link->OpenPort();  // open, but nothing identified
  frame->RunCommand(kCmdResetCfCard);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(ui.BoxTexts().last(), "No node is installed.");
}

TEST_F(AppTest, ConfirmationsUseTheirButtonsAndContinueRules) {
  Start(QString());
  struct {
    int id;
    int answer;
    bool goesOn;
    uint32_t buttons;
    const char* caption;
    bool safeDefault;  // Enter gives No or Cancel: the question destroys something
  } cases[] = {
      {kCmdMemoryVerification, plat::kIdOk, true, plat::kMbOkCancel, "ZEL Pelix", false},
      {kCmdMemoryVerification, plat::kIdCancel, false, plat::kMbOkCancel, "ZEL Pelix", false},
      {kCmdRestoreNvram, plat::kIdOk, true, plat::kMbOkCancel, "Pelix", true},
      {kCmdRestoreNvram, plat::kIdCancel, false, plat::kMbOkCancel, "Pelix", true},
      {kCmdResetCfCard, plat::kIdNo, false, plat::kMbYesNo, "Pelix", true},
      {kCmdSetGripperType, plat::kIdCancel, false, plat::kMbOkCancel, "Pelix", true},
      {kCmdClearNvram, plat::kIdYes, true, plat::kMbYesNo, "Caution!!!", true},
      {kCmdClearNvram, plat::kIdNo, false, plat::kMbYesNo, "Caution!!!", true},
  };
  for (const auto& c : cases) {
    ui.boxes.clear();
    // One scripted answer per case; Confirm reports whether that answer lets the command go on.
    ui.answers = {c.answer};
    EXPECT_EQ(Confirm(*doc, c.id, "ACC1"), c.goesOn) << c.id;
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The low nibble of flags holds the button set.
    EXPECT_EQ(ui.boxes[0].flags & 0x0F, c.buttons) << c.id;
    EXPECT_EQ(ui.boxes[0].caption, c.caption) << c.id;
    EXPECT_EQ((ui.boxes[0].flags & plat::kMbDefButton2) != 0, c.safeDefault) << c.id;
  }
  // After the loop, boxes[0] is the last case's box, the Clear NVRAM question.
  EXPECT_TRUE(ui.boxes[0].text.startsWith("Are you sure you want to Clear NVRAM"));
}

// Enter presses whatever default the flags choose; with only an OK button, OK stays the default
// even when the second button is asked for.
TEST(WidgetUi, EnterPressesTheDefaultButtonTheFlagsAsk) {
  struct {
    uint32_t flags;
    int enter;
  } cases[] = {
      {plat::kMbYesNo, plat::kIdYes},
      {plat::kMbYesNo | plat::kMbDefButton2, plat::kIdNo},
      {plat::kMbOkCancel, plat::kIdOk},
      {plat::kMbOkCancel | plat::kMbDefButton2 | plat::kMbIconWarning, plat::kIdCancel},
      {plat::kMbYesNoCancel | plat::kMbDefButton2, plat::kIdNo},
      {plat::kMbOk | plat::kMbDefButton2, plat::kIdOk},  // one button: it stays the default
  };
  CMurPxWidgetUi widgets;
  for (const auto& c : cases) {
    bool seen = false;
    // The zero-delay timer runs inside the modal loop of MessageBox, so seen proves a real box
    // appeared and received Enter.
    QTimer::singleShot(0, [&seen] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      seen = true;
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(box, &enter);
    });
    EXPECT_EQ(widgets.MessageBox("Are you sure?", "Pelix", c.flags), c.enter) << c.flags;
    EXPECT_TRUE(seen) << c.flags;
  }
}

TEST_F(AppTest, TimeoutRaiseRestoresWhatItFound) {
  Start(QString());
  link->SetTimeouts(5000, 6000, 7000);
  {
    // Raises only the first slot, to 90000 for this button at level 8420, and puts back all three
    // values when it leaves scope.
    CMurPxTimeoutRaise raise(doc->Link(), *RaisedTimeoutsFor(kBtnShuttleLoadCode, "8420"));
    EXPECT_EQ(link->timeouts[0], 90000u);
    EXPECT_EQ(link->timeouts[1], 6000u);
    EXPECT_EQ(link->timeouts[2], 7000u);
  }
  EXPECT_EQ(link->timeouts[0], 5000u);
  EXPECT_EQ(link->timeouts[1], 6000u);
  EXPECT_EQ(link->timeouts[2], 7000u);
}

TEST_F(AppTest, LogsFolderGetsATrailingSlashAndSettingsAreWrittenAtExit) {
  Start(QString());
  // The picker returns a folder without a trailing slash, and the document stores it with one.
  ui.folder = sandbox.Path() + "/Logs";
  frame->RunCommand(kCmdLogFileLocation);
  EXPECT_EQ(doc->Settings().logsFolder, sandbox.Path() + "/Logs/");
  // An empty folder makes the picker act as cancelled.
  ui.folder.reset();
  frame->RunCommand(kCmdLogFileLocation);  // cancelled: unchanged
  EXPECT_EQ(doc->Settings().logsFolder, sandbox.Path() + "/Logs/");
  // The picker opens at the stored folder.
  EXPECT_EQ(ui.pickerStarts.back(), sandbox.Path() + "/Logs/");
  // Settings reach the profile only at ExitInstance.
  app->ExitInstance();
  QSettings profile = ProfileSandbox::Profile();
  EXPECT_EQ(profile.value("Log File Location/Logs Folder").toString(), sandbox.Path() + "/Logs/");
  EXPECT_EQ(profile.value("Comm Settings/Port Speed").toInt(), 115200);
  EXPECT_EQ(profile.value("Code Image Location/File Name").toString(), "Full.bin");
}

// A second instance whose trace files another instance holds runs without
// traces, and says so in its event list.
TEST_F(AppTest, TracesHeldByAnotherInstanceAreNamedInTheEventList) {
  const QString folder = sandbox.Path() + "/state/pelix";
  ASSERT_TRUE(QDir().mkpath(folder));
  // Holds both trace files, so the application's own logger finds them taken.
  CTovCtrlLogger first;
  first.SetFileName(kTovChannelFlow, (folder + "/PelixErr.TOVLOG").toStdString());
  first.SetFileName(kTovChannelPort, (folder + "/PelixPio.TOVLOG").toStdString());
  ASSERT_EQ(0u, first.StartLogging(kTovChannelFlow));
  ASSERT_EQ(0u, first.StartLogging(kTovChannelPort));
  Start("/dev/ttyQ470");
  const QStringList lines = EventLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], "No trace is written to " + folder + "/PelixErr.TOVLOG: another instance of Pelix is writing it.");
  EXPECT_EQ(lines[1], "No trace is written to " + folder + "/PelixPio.TOVLOG: another instance of Pelix is writing it.");
  EXPECT_EQ(lines.mid(3), (QStringList{"Found Active Nodes: OPC1 ACC1 MCP1 MCP2 ", "Found library codelevel 8420",
                                       "Found Number of Frames: 2"}));
}

TEST_F(AppTest, ClosingThePortDisconnects) {
  Start("/dev/ttyQ470");
  frame->RunCommand(kCmdCloseCommPort);
  EXPECT_EQ(frame->windowTitle(), "Pelix - Disconnected");
  EXPECT_EQ(EventLines().last(), "Closed the debug port /dev/ttyQ470.");
  EXPECT_TRUE(EnabledButtons().empty());
  EXPECT_TRUE(doc->Config().activeNodes.empty());
  EXPECT_TRUE(frame->Action(kCmdOpenCommPort)->isEnabled());
  EXPECT_FALSE(frame->Action(kCmdCloseCommPort)->isEnabled());
  // A close that the manager reports as failed still leaves the tool disconnected.
  frame->RunCommand(kCmdOpenCommPort);
  link->Join();
  // A failing close still disconnects; its formatted code appears in both the box and the event
  // line.
  link->closeResult = 0x20200007;
  ui.boxes.clear();
  frame->RunCommand(kCmdCloseCommPort);
  const QString failure = "Cannot close the debug port /dev/ttyQ470: " +
                          QString::fromStdString(FormatResultCode(0x20200007)).trimmed();
  EXPECT_EQ(ui.BoxTexts(), QStringList{failure});
  EXPECT_EQ(EventLines().last(), failure);
  EXPECT_EQ(frame->windowTitle(), "Pelix - Disconnected");
}

TEST_F(AppTest, ALostLineIsReportedAndClosesThePort) {
  Start("/dev/ttyQ470");
  ASSERT_TRUE(link->lostHandler);
  ASSERT_EQ(frame->windowTitle(), "Pelix - /dev/ttyQ470");
  const int closes = link->closes;
  // The port's reader thread tells of the loss.
  std::thread reader([this] { link->lostHandler(tov::kPortLost); });
  reader.join();
  for (int i = 0; i < 200 && link->closes == closes; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(link->closes, closes + 1);
  EXPECT_EQ(frame->windowTitle(), "Pelix - Disconnected");
  EXPECT_TRUE(EnabledButtons().empty());
  EXPECT_TRUE(frame->Action(kCmdOpenCommPort)->isEnabled());
  EXPECT_TRUE(EventLines().contains(
      "Comm port /dev/ttyQ470 lost (RC(2020000b), Port lost.). Comm port closed; reopen it once "
      "the library is connected again."))
      << EventLines().join("\n").toStdString();
  // The engineer opens it again.
  frame->RunCommand(kCmdOpenCommPort);
  link->Join();
  EXPECT_EQ(frame->windowTitle(), "Pelix - /dev/ttyQ470");
}

TEST_F(AppTest, FrameworkBoxesFromAnyThreadAreShownOnTheGuiThread) {
  Start(QString());
  ui.boxes.clear();
  ui.answers = {plat::kIdNo};
  // Atomic because the worker writes them while the GUI thread polls.
  std::atomic<int> answer{0};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    answer = plat::ShowMessageBox("Failed to start logging.", "Pelix", plat::kMbYesNo);
    done = true;
  });
  // The worker waits until the GUI thread's event loop has shown the box.
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  worker.join();
  EXPECT_EQ(answer.load(), plat::kIdNo);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Failed to start logging.");
  // Recorded on the GUI thread, although the worker asked for it.
  EXPECT_TRUE(ui.boxes[0].onGuiThread);
}

TEST(HelpTopicsDialog, ChildShowsItsTextAndTheRootLeavesIt) {
  CMurPxDlgHelpTopics dlg(nullptr);
  QTreeWidgetItem* root = dlg.Tree()->topLevelItem(0);
  ASSERT_EQ(root->text(0), "Commands");
  ASSERT_EQ(root->childCount(), 25);
  // Child 5 is the NVRAM backup topic; selecting the root afterwards leaves its text in place.
  dlg.Tree()->setCurrentItem(root->child(5));
  EXPECT_EQ(dlg.TextArea()->toPlainText(), "Use this function to take a backup of the Library's NVRAM");
  dlg.Tree()->setCurrentItem(root);
  EXPECT_EQ(dlg.TextArea()->toPlainText(), "Use this function to take a backup of the Library's NVRAM");
}

}  // namespace
