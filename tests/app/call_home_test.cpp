// "Configure Remote Service" against the simulated library: the frame
// capabilities, the configuration read into the dialog, the level rules of
// the read and the write, the checks on Submit, the unit conversions, what
// the library holds afterwards, and that the password stays out of the event
// list and the trace files. Then the dialog itself.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include "WorkflowFixture.h"
#include "app/MurPxCallHome.h"
#include "app/MurPxCommands.h"
#include "app/MurPxSettings.h"
#include "app/dialogs/MurPxDlgCallHomeConfig.h"
#include "app/jobs/MurPxJob.h"
#include "framework/TovResult.h"

namespace {

/// The line a Submit that went through ends with.
const QString kSetDone = QStringLiteral("Remote service configuration was set in the library.");

using F = CallHomeField;

/// The default simulated library's configuration as the dialog shows it.
CallHomeForm LibraryForm() {
  // Each test builds its expected form by changing a few fields of this one, so these values must
  // stay equal to what the default simulated library reports.
  CallHomeForm f;
  f.masterConsole = true;
  f.heartbeatDays = "7";
  f.thresholdMinutes = "15";
  f.account = "ACCT0001";
  f.userId = "svcuser01";
  f.primaryPhone = "555-0100";
  f.primaryIp = "192.0.2.10";
  f.secondaryPhone = "555-0101";
  f.secondaryIp = "192.0.2.11";
  f.authMethod = "CHAP";
  f.companyName = "Example Data Center";
  f.contactPhone = "555-0102";
  f.offshiftPhone = "555-0103";
  f.consoleIp = "192.0.2.20";
  f.consoleMask = "255.255.255.0";
  f.consoleHostName = "MCONSOLE01";
  f.libraryFrame = "1";
  f.libraryIp = "192.0.2.30";
  return f;
}

/// The message commands the tool sent, in order, as "0x5A6 to ED/44".
QStringList SentMessages(const QString& transcript) {
  // Captures the command and its destination from each tool-to-library packet line of the
  // transcript, so a packet logged as "msg 0x5A6 to ED/44" yields "0x5A6 to ED/44";
  // library-to-tool lines are not matched.
  static const QRegularExpression re(QStringLiteral("T>L PKT [^;]*; msg (0x[0-9A-F]{3} to [0-9A-F]{2}/[0-9A-F]{2})"));
  QStringList out;
  // Matches are collected in transcript order, and a command sent twice appears twice.
  for (auto it = re.globalMatch(transcript); it.hasNext();) out << it.next().captured(1);
  return out;
}
// Compares by prefix, so "0x4C8" matches that command to any destination, while "0x1F6 to 41" also
// pins the node.
bool Sent(const QStringList& messages, const QString& command) {
  return std::any_of(messages.begin(), messages.end(), [&](const QString& m) { return m.startsWith(command); });
}
/// The write commands of the configuration (none is sent before Submit).
const QStringList kWrites = {"0x700", "0x561", "0x4AF", "0x4AA", "0x4B3", "0x4B5", "0x4A6", "0x4AD", "0x4AE",
                             "0x53F", "0x4B4", "0x56A", "0x4A9", "0x5A6", "0x1FB", "0x4B2", "0x703", "0x706",
                             "0x709", "0x4C8"};

/// What a refused message ends with: the box and the text after a failure line.
const QString kRefusedBox = QString::fromStdString(FormatResultCode(tov::kDebNoAck));
// The text a failure event line carries after its own message when the library refuses a command;
// events are compared as "Failed to ... " + kRefused.
const QString kRefused = ResultLine(tov::kDebNoAck);

// Transcript recording is switched on in the constructor because SentMessages reads the
// transcript.
class CallHomeTest : public WorkflowTest {
 protected:
  CallHomeTest() { recordTranscript = true; }
  q470sim::CallHomeConfig LibraryCallHome() {
    q470sim::CallHomeConfig c;
    // Reads the simulated library's own call-home state, so the assertions see what was actually
    // written and not what the dialog returned.
    server.Inspect([&](q470sim::Library& lib) { c = lib.config().call_home; });
    return c;
  }
};

TEST_F(CallHomeTest, ReadsTheFramesAndEveryItemIntoTheDialogAndCancelChangesNothing) {
  // Frame 1 has ethernet by its model (so its card is not asked), frame 3 by
  // its card; frame 4's card is of the unusable type.
  Connect(R"({"frames": [{"model": "KA2", "mcc_card_pass": 1}, {"model": "RA1", "mcc_card_pass": 2},
                         {"model": "VA9", "mcc_card_pass": 3}, {"model": "KB1", "mcc_card_pass": 1}],
             "call_home": {"call_home": false, "wti_switch": true, "heartbeat_disabled": true,
                           "password": "Pw9xK2", "switch_port": ["0x31", "0x32"],
                           "heartbeat_interval_ms": 259200000, "threshold_timeout_ms": 1200000,
                           "console_frame": 3, "console_port": 2}})");
  // The read converts the library's units into the form: 259200000 ms / 86400000 ms per day gives
  // heartbeat "3", 1200000 ms / 60000 ms per minute gives threshold "20", call_home false gives
  // callHomeDisabled, the switch port bytes 0x31 0x32 become the text "12", and console_frame 3
  // with console_port 2 gives frame "3" and ethernetPort 1.
  CallHomeForm expected = LibraryForm();
  expected.callHomeDisabled = true;
  expected.wtiSwitch = true;
  expected.heartbeatDisabled = true;
  expected.password = "Pw9xK2";
  expected.switchPort = "12";
  expected.heartbeatDays = "3";
  expected.thresholdMinutes = "20";
  expected.libraryFrame = "3";
  expected.ethernetPort = 1;
  ui.ExpectDialog<CallHomeConfigRequest>([&](const CallHomeConfigRequest& r) {
    EXPECT_EQ(r.form, expected);
    EXPECT_EQ(r.focus, F::None);
    EXPECT_EQ(r.rules.frameCount, 4);
    EXPECT_TRUE(r.rules.authMethodShown);
    // Frames past the four configured ones must report no card, no ethernet and a usable card.
    for (int k = 0; k < kMaxFrames; ++k) {
      SCOPED_TRACE(k);
      const size_t i = static_cast<size_t>(k);
      EXPECT_EQ(r.rules.caps.mccPresent[i], k < 4);
      EXPECT_EQ(r.rules.caps.ethernet[i], k == 0 || k == 2);
      EXPECT_EQ(r.rules.caps.cardUsable[i], k != 3);
    }
    return std::nullopt;
  });
  // Cancelling must leave no events, no message boxes and no write commands, although the reads
  // were sent.
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Cancelled);
  EXPECT_TRUE(NewEvents().isEmpty()) << NewEvents().join('|').toStdString();
  EXPECT_TRUE(NewBoxes().isEmpty()) << NewBoxes().join('|').toStdString();
  const QStringList sent = SentMessages(Transcript());
  EXPECT_FALSE(Sent(sent, "0x1F6 to 41")) << "frame 1 has ethernet by its model";
  for (const char* card : {"0x1F6 to 42", "0x1F6 to 43", "0x1F6 to 44"}) EXPECT_TRUE(Sent(sent, card)) << card;
  for (const QString& w : kWrites) EXPECT_FALSE(Sent(sent, w)) << w.toStdString();
}

TEST_F(CallHomeTest, WritesTheChangedItemsWithTheirUnitsAndReadsThemBack) {
  // The library starts at 3 days and 20 minutes, so writing 7 and 15 back is a real change that
  // can be checked in the library afterwards.
  Connect(R"({"call_home": {"heartbeat_interval_ms": 259200000, "threshold_timeout_ms": 1200000}})");
  CallHomeForm changed = LibraryForm();
  changed.heartbeatDays = "3";
  changed.thresholdMinutes = "20";
  ui.ExpectDialog<CallHomeConfigRequest>([&](const CallHomeConfigRequest& r) {
    EXPECT_EQ(r.form, changed);
    // The lambda changes the captured form in place, so the second dialog below can be compared
    // with exactly what was submitted.
    changed.callHomeDisabled = true;
    changed.heartbeatDisabled = true;
    changed.wtiSwitch = true;
    changed.heartbeatDays = "7";
    changed.thresholdMinutes = "15";
    changed.account = "NEWACCT1";
    changed.userId = "eng2";
    changed.password = "n3wSecret";
    changed.primaryPhone = "555-0199";
    changed.primaryIp = "10.1.2.3";
    changed.secondaryIp = "10.1.2.4";
    changed.authMethod = "PAP";
    changed.companyName = "Other Data Center";
    changed.offshiftPhone = "555-0198";
    changed.switchPort = "16";
    changed.consoleIp = "10.9.8.7";
    changed.consoleHostName = "MC-2_b";
    changed.libraryFrame = "3";
    changed.libraryIp = "10.9.8.30";
    changed.ethernetPort = 1;
    return std::optional(changed);
  });
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Completed);
  EXPECT_EQ(NewEvents(), QStringList{kSetDone});
  EXPECT_TRUE(NewBoxes().isEmpty()) << NewBoxes().join('|').toStdString();

  const q470sim::CallHomeConfig c = LibraryCallHome();
  // The form's days and minutes are written in milliseconds: 7 × 86400000 = 604800000 and 15 ×
  // 60000 = 900000.
  EXPECT_EQ(c.heartbeat_interval_ms, 604800000u);
  EXPECT_EQ(c.threshold_timeout_ms, 900000u);
  EXPECT_EQ(c.account, "NEWACCT1");
  EXPECT_EQ(c.user_id, "eng2");
  EXPECT_EQ(c.password, "n3wSecret");
  EXPECT_EQ(c.primary_ip, (std::array<uint8_t, 4>{10, 1, 2, 3}));
  // The switch port is stored as two characters, so "16" becomes '1' and '6'.
  EXPECT_EQ(c.switch_port, (std::array<uint8_t, 2>{'1', '6'}));
  EXPECT_EQ(c.flags, 0x04 | 0x08 | 0x10) << "call home and call in off, WTI, heartbeat off, master console";
  EXPECT_EQ(c.console_frame, 3);
  EXPECT_EQ(c.console_port, 2) << "frame 3 has ethernet: port b";
  uint32_t first = 0, second = 0, log = 0;
  // The link's time-outs are read after the job, and the check uses only the second one.
  doc->Link().GetTimeouts(&first, &second, &log);
  EXPECT_EQ(second, 5000u) << "the raised time-outs are put back";

  // Reading the configuration again must give the submitted form field for field, which proves
  // every item went the whole way to the library and back.
  ui.ExpectDialog<CallHomeConfigRequest>([&](const CallHomeConfigRequest& r) {
    EXPECT_EQ(r.form, changed);
    return std::nullopt;
  });
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Cancelled);
}

// One firmware level and the command sets it should enable: the newer heartbeat read and write,
// the authentication method item, and the 0x4C8 library data command.
struct LevelCase {
  const char* level;
  bool heartbeat7000;
  bool authMethod;
  bool libDataR8A;
};

class CallHomeLevelTest : public CallHomeTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(CallHomeLevelTest, TheLevelChoosesTheCommands) {
  const LevelCase& p = GetParam();
  Connect(std::string(R"({"library": {"firmware_level": ")") + p.level +
          R"("}, "call_home": {"heartbeat_interval_ms": 259200000}})");
  ui.ExpectDialog<CallHomeConfigRequest>([&](const CallHomeConfigRequest& r) {
    EXPECT_EQ(r.rules.authMethodShown, p.authMethod);
    EXPECT_EQ(r.form.authMethod, p.authMethod ? "CHAP" : "");
    // The older heartbeat read does not ask: it is always a week.
    EXPECT_EQ(r.form.heartbeatDays, p.heartbeat7000 ? "3" : "7");
    // Submitting the form unchanged still writes the configuration, so the write commands of each
    // level show up in the transcript.
    return std::optional(r.form);
  });
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Completed);
  EXPECT_EQ(NewEvents(), QStringList{kSetDone});
  const QStringList sent = SentMessages(Transcript());
  EXPECT_EQ(Sent(sent, "0x5A5 to ED/44"), p.heartbeat7000);
  EXPECT_EQ(Sent(sent, "0x5A6 to ED/44"), p.heartbeat7000);
  EXPECT_EQ(Sent(sent, "0x1FB to EE/05"), !p.heartbeat7000);
  EXPECT_EQ(Sent(sent, "0x53D to ED/44"), p.authMethod);
  EXPECT_EQ(Sent(sent, "0x53F to ED/44"), p.authMethod);
  EXPECT_EQ(Sent(sent, "0x4C8"), p.libDataR8A);
  EXPECT_TRUE(Sent(sent, "0x709")) << "the library data goes to the library either way";
  EXPECT_TRUE(Sent(sent, "0x482 to 41/35")) << "the frame's ethernet port is enabled either way";
}

// The cases climb through the levels: 6900 has none of the three, 7000 and 7100 add the newer
// heartbeat commands, 7200 and 8100 add the authentication method, and 8140 adds 0x4C8.
INSTANTIATE_TEST_SUITE_P(Levels, CallHomeLevelTest,
                         ::testing::Values(LevelCase{"6900", false, false, false},
                                           LevelCase{"7000", true, false, false},
                                           LevelCase{"7100", true, false, false},
                                           LevelCase{"7200", true, true, false},
                                           LevelCase{"8100", true, true, false},
                                           LevelCase{"8140", true, true, true}),
                         [](const auto& info) { return std::string("Level") + info.param.level; });

TEST_F(CallHomeTest, WithoutTheMasterConsoleTheWriteEndsAfterTheUserId) {
  // With the master console off in the library, the dialog opens with it off, and Submit writes
  // nothing past the user ID.
  Connect(R"({"call_home": {"master_console": false}})");
  ui.ExpectDialog<CallHomeConfigRequest>([](const CallHomeConfigRequest& r) {
    EXPECT_FALSE(r.form.masterConsole);
    return std::optional(r.form);
  });
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Completed);
  // The skipped console items produce one note before the success line, not a failure.
  EXPECT_EQ(NewEvents(), (QStringList{"Setting of Master Console Options skipped.", kSetDone}));
  const QStringList sent = SentMessages(Transcript());
  EXPECT_TRUE(Sent(sent, "0x700")) << "the master console is switched off first";
  EXPECT_TRUE(Sent(sent, "0x4B2")) << "the user ID is the last item written";
  // None of the console writes, the library data commands or the enabling of the frame's ethernet
  // port may be sent.
  for (const char* console : {"0x703", "0x706", "0x709", "0x4C8", "0x482"}) {
    EXPECT_FALSE(Sent(sent, console)) << console;
  }
}

TEST_F(CallHomeTest, AFailedItemIsListedTheRestIsWrittenAndTheWriteFails) {
  // The contact phone is refused, everything else is taken; the master
  // console is off, so the job's last step (the user ID) succeeds.
  Connect(R"({"call_home": {"master_console": false}, "faults": {"refuse": [{"match": "msg 0x4AF"}]}})");
  ui.ExpectDialog<CallHomeConfigRequest>([](const CallHomeConfigRequest& r) {
    CallHomeForm f = r.form;
    f.contactPhone = "555-0177";
    f.offshiftPhone = "555-0178";
    return std::optional(f);
  });
  // A single box is expected for the whole write, even though an item failed.
  ui.ExpectBox(kRefusedBox);
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Failed);
  // The failure events come in this order: the failed item is named, the console note follows, and
  // the overall failure line comes last.
  EXPECT_EQ(NewEvents(), (QStringList{"Failed to set Contact Phone #. " + kRefused,
                                      "Setting of Master Console Options skipped.",
                                      "Failed to set remote service configuration. " + kRefused}));
  const q470sim::CallHomeConfig c = LibraryCallHome();
  // The refused contact phone keeps the library's old value, while the later offshift phone is
  // still written. A failed item does not stop the items after it.
  EXPECT_EQ(c.contact_phone, "555-0102");
  EXPECT_EQ(c.offshift_phone, "555-0178");
}

TEST_F(CallHomeTest, AReadFailureShowsNoDialog) {
  // Refusing 0x54C fails the read, so no dialog expectation is queued, and a dialog showing up
  // would break the test.
  Connect(R"({"faults": {"refuse": [{"match": "msg 0x54C"}]}})");
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Failed);
  EXPECT_EQ(NewBoxes(), QStringList{kRefusedBox});
  EXPECT_EQ(NewEvents(), QStringList{"Failed to retrieve remote service configuration. " + kRefused});
  // After a failed read, none of the write commands may be sent.
  for (const QString& w : kWrites) EXPECT_FALSE(Sent(SentMessages(Transcript()), w)) << w.toStdString();
}

/// One refused answer: what the engineer changed, the field the dialog
/// returns to and the warning.
struct Refusal {
  // The case name, used in the trace output when the next dialog is checked.
  const char* what;
  // Applied to a fresh LibraryForm, so each case differs from the library by just the fields it
  // changes.
  std::function<void(CallHomeForm&)> change;
  CallHomeField field;
  QString text;
};

TEST_F(CallHomeTest, SubmitRefusesEachBadFormWithItsWarningAndField) {
  // Frame 2's card is not on the bus; frame 3's is of the unusable type.
  Connect(R"({"frames": [{"model": "KB1"}, {"model": "RA1", "mcc_card_pass": 2},
                         {"model": "VA9", "mcc_card_pass": 1}]})");
  // The reference is to the document's own list of bus nodes, so removing 0x42 takes frame 2's
  // card off the bus for the checks made on Submit.
  auto& nodes = doc->Config().activeNodes;
  nodes.erase(std::remove(nodes.begin(), nodes.end(), uint8_t{0x42}), nodes.end());

  const QString ip = "Please enter IP Address.";
  const QString frame = "Please enter an integer between 1 to 16.";
  // Some cases depend on the order of the checks. "console address before frame" breaks two fields
  // and expects the console address to be reported. The two address cases switch the master
  // console off and expect the address to be checked anyway.
  const std::vector<Refusal> refusals = {
      {"primary address", [](CallHomeForm& f) { f.masterConsole = false; f.primaryIp = "192.0.2."; }, F::PrimaryIp, ip},
      {"secondary address", [](CallHomeForm& f) { f.masterConsole = false; f.secondaryIp = ""; }, F::SecondaryIp, ip},
      {"subnet mask", [](CallHomeForm& f) { f.consoleMask = "255.255.255"; }, F::ConsoleMask, ip},
      {"console address before frame", [](CallHomeForm& f) { f.consoleIp = ""; f.libraryFrame = "x"; }, F::ConsoleIp, ip},
      {"host name", [](CallHomeForm& f) { f.consoleHostName = "MC 01"; }, F::ConsoleHostName,
       "Please enter alphanumeric characters."},
      {"frame 0", [](CallHomeForm& f) { f.libraryFrame = "0"; }, F::LibraryFrame, frame},
      {"frame 17", [](CallHomeForm& f) { f.libraryFrame = "17"; }, F::LibraryFrame, frame},
      {"frame text", [](CallHomeForm& f) { f.libraryFrame = "x"; }, F::LibraryFrame, frame},
      {"frame without console", [](CallHomeForm& f) { f.masterConsole = false; f.libraryFrame = ""; }, F::LibraryFrame, frame},
      {"empty method", [](CallHomeForm& f) { f.authMethod = ""; }, F::AuthMethod, "Invalid character is included."},
      {"method character", [](CallHomeForm& f) { f.authMethod = QString::fromUtf8("CHAP\xc3\xa9"); }, F::AuthMethod,
       "Invalid character is included."},
      {"frame beyond the library", [](CallHomeForm& f) { f.libraryFrame = "4"; }, F::LibraryFrame,
       "Invalid selection: The selected frame does not exist."},
      {"unusable card", [](CallHomeForm& f) { f.libraryFrame = "3"; }, F::LibraryFrame,
       "Invalid selection: The selected frame does not have an MCP card with ethernet port."},
      {"no frame card", [](CallHomeForm& f) { f.libraryFrame = "2"; }, F::LibraryFrame,
       "Invalid selection: The selected frame does not have an MCP/MCA card."},
      {"long account", [](CallHomeForm& f) { f.account = "ACCOUNT09"; }, F::Account,
       "Please enter no more than 8 characters."},
      {"long company", [](CallHomeForm& f) { f.companyName = QString(33, 'C'); }, F::CompanyName,
       "Please enter no more than 32 characters."},
      {"50 days", [](CallHomeForm& f) { f.heartbeatDays = "50"; }, F::HeartbeatInterval,
       "Please enter a heartbeat interval of 0 to 49 days."},
      {"no days", [](CallHomeForm& f) { f.heartbeatDays = ""; }, F::HeartbeatInterval,
       "Please enter a heartbeat interval of 0 to 49 days."},
      {"71583 minutes", [](CallHomeForm& f) { f.thresholdMinutes = "71583"; }, F::ThresholdTimeout,
       "Please enter a threshold timeout of 0 to 71582 minutes."},
      {"switch port 1", [](CallHomeForm& f) { f.switchPort = "1"; }, F::SwitchPort,
       "Please enter an integer between 2 to 16."},
      {"switch port 17", [](CallHomeForm& f) { f.switchPort = "17"; }, F::SwitchPort,
       "Please enter an integer between 2 to 16."},
  };
  // Collects the expected box texts in the order the refusals are queued, for the comparison after
  // the run.
  QStringList texts;
  std::optional<CallHomeForm> previous;
  const Refusal* last = nullptr;
  // One dialog expectation and one box expectation are queued per case. Each refused Submit shows
  // the dialog again, and that showing takes the next case's answer.
  for (const Refusal& r : refusals) {
    ui.ExpectDialog<CallHomeConfigRequest>([&previous, &last, &r](const CallHomeConfigRequest& q) {
      // On every showing after the first, the dialog must come back focused on the field the
      // previous case broke, holding that case's form unchanged.
      if (last != nullptr) {
        SCOPED_TRACE(last->what);
        EXPECT_EQ(q.focus, last->field);
        EXPECT_EQ(q.form, *previous) << "the dialog comes back as it was answered";
      }
      CallHomeForm f = LibraryForm();
      r.change(f);
      previous = f;
      last = &r;
      return std::optional(f);
    });
    ui.ExpectBox(r.text);
    texts << r.text;
  }
  // The last refused form is answered with Cancel, which ends the job without any write.
  ui.ExpectCancel<CallHomeConfigRequest>();
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Cancelled);
  EXPECT_EQ(NewBoxes(), texts);
  EXPECT_TRUE(NewEvents().isEmpty());
  for (const QString& w : kWrites) EXPECT_FALSE(Sent(SentMessages(Transcript()), w)) << w.toStdString();
}

/// The bytes of every hex dump in a trace file, joined.
QByteArray DumpedBytes(const QString& trace) {
  // Matches a dump line of a four-hex-digit offset, a colon, and byte pairs each led by a space or
  // a dash, such as "0010: 4E 71-34 7A". The separators are stripped and the pairs are turned back
  // into raw bytes.
  static const QRegularExpression line(QStringLiteral("^\\s*[0-9A-Fa-f]{4}:((?:[ -][0-9A-Fa-f]{2})+)\\s*$"),
                                       QRegularExpression::MultilineOption);
  QByteArray bytes;
  for (auto it = line.globalMatch(trace); it.hasNext();) {
    const QString hex = it.next().captured(1).remove(' ').remove('-');
    bytes += QByteArray::fromHex(hex.toLatin1());
  }
  return bytes;
}

TEST_F(CallHomeTest, ThePasswordStaysOutOfTheEventListAndTheTraces) {
  // A write that fails on the password item still names only the item.
  Connect(R"({"call_home": {"password": "Pw9xK2"}, "faults": {"refuse": [{"match": "msg 0x4AE"}]}})");
  ui.ExpectDialog<CallHomeConfigRequest>([](const CallHomeConfigRequest& r) {
    CallHomeForm f = r.form;
    f.password = "Nq4zT8";
    return std::optional(f);
  });
  ui.ExpectBox(kRefusedBox);
  EXPECT_EQ(Run(kBtnRemoteService), Outcome::Failed);
  EXPECT_EQ(NewEvents(), (QStringList{"Failed to set Call Home Password. " + kRefused,
                                      "Failed to set remote service configuration. " + kRefused}));
  // The event history and the box texts are taken before the document is reset, because the reset
  // also destroys the event list.
  const QStringList shown = doc->Events().History() + ui.BoxTexts();
  doc.reset();  // closes the trace files

  const QDir traces(TraceFolder());
  const QStringList files = traces.entryList(QDir::Files);
  // An empty trace folder would let the checks below pass without reading anything, so it fails
  // the test instead.
  ASSERT_FALSE(files.isEmpty()) << TraceFolder().toStdString();
  // Each secret, old and new, is searched for in the shown texts, in the plain text of every trace
  // file, and in the bytes rebuilt from their hex dumps, which the plain text search could not
  // catch.
  for (const QByteArray& secret : {QByteArray("Pw9xK2"), QByteArray("Nq4zT8")}) {
    for (const QString& s : shown) EXPECT_FALSE(s.contains(QString::fromLatin1(secret))) << s.toStdString();
    for (const QString& name : files) {
      QFile f(traces.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QString text = QString::fromLatin1(f.readAll());
      EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << name.toStdString();
      EXPECT_FALSE(DumpedBytes(text).contains(secret)) << name.toStdString() << " dumps " << secret.toStdString();
    }
  }
}

// --- the dialog ---------------------------------------------------------------------

CallHomeConfigRequest DialogRequest() {
  // Three frames with cards on all of them and ethernet on frames 1 and 3. Frame 2 is the one
  // without ethernet in the dialog tests.
  CallHomeConfigRequest r;
  r.form = LibraryForm();
  r.form.password = "Pw9xK2";
  r.form.switchPort = "12";
  r.rules.frameCount = 3;
  r.rules.caps.mccPresent = {true, true, true};
  r.rules.caps.ethernet = {true, false, true};
  return r;
}

TEST(CallHomeDialog, ShowsTheFormAndAnswersIt) {
  CallHomeConfigRequest request = DialogRequest();
  request.form.ethernetPort = 1;
  CMurPxDlgCallHomeConfig dialog(request, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Remote Serviceability Configuration");
  // Before any edit, Result must give back the request's form unchanged.
  EXPECT_EQ(dialog.Result(), request.form);
  EXPECT_EQ(dialog.Edit(F::Password)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.Edit(F::Account)->maxLength(), 8);
  // Every field has a label that leads to it, with an Alt letter of its
  // own unless every letter of its text leads elsewhere already (the form
  // has more fields than letters; no letter leads to two places).
  const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
  // Collects the Alt letter of each label that has a buddy and of each button.
  // QKeySequence::mnemonic gives a sequence such as "Alt+A", and its last character is the letter.
  QString taken;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy()) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    const QString key = QKeySequence::mnemonic(text).toString();
    if (!key.isEmpty()) taken += key.back().toLower();
  }
  // Cancel's letter is added by hand.
  taken += 'c';  // Cancel
  // Each label with a buddy must give it an accessible name. A label without its own '&' passes
  // only if every letter or digit of its text is already an Alt letter elsewhere.
  for (QLabel* label : labels) {
    if (label->buddy() == nullptr) continue;
    EXPECT_FALSE(label->buddy()->accessibleName().isEmpty());
    if (label->text().contains('&')) continue;
    for (QChar c : label->text()) {
      if (c.isLetterOrNumber()) {
        EXPECT_TRUE(taken.contains(c.toLower())) << label->text().toStdString();
      }
    }
  }
  // Each line edit must be the buddy of some label.
  for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) {
    const bool labelled = std::any_of(labels.begin(), labels.end(), [e](QLabel* l) { return l->buddy() == e; });
    EXPECT_TRUE(labelled) << e->accessibleName().toStdString();
  }

  // The port choice is open for frames with ethernet only.
  EXPECT_TRUE(dialog.PortButton(1)->isEnabled());
  // Typing a frame number updates the port buttons at once: frame 2 has no ethernet, so port a is
  // disabled, and frame 3 enables it again.
  dialog.Edit(F::LibraryFrame)->setText("2");
  EXPECT_FALSE(dialog.PortButton(0)->isEnabled());
  dialog.Edit(F::LibraryFrame)->setText("3");
  EXPECT_TRUE(dialog.PortButton(0)->isEnabled());

  // Result reflects the widgets' current state, including the frame typed above, while the port
  // choice stays at the request's 0.
  dialog.MasterConsoleBox()->setChecked(false);
  dialog.Edit(F::UserId)->setText("eng2");
  CallHomeForm expected = request.form;
  expected.masterConsole = false;
  expected.userId = "eng2";
  expected.libraryFrame = "3";
  EXPECT_EQ(dialog.Result(), expected);
}

TEST(CallHomeDialog, HidesTheAuthenticationMethodBelowItsLevel) {
  CallHomeConfigRequest request = DialogRequest();
  // With the method hidden, the form carries an empty method, since the level tests expect ""
  // below 7200.
  request.rules.authMethodShown = false;
  request.form.authMethod.clear();
  // The dialog is shown because isVisible is false for widgets of a window that was never shown.
  CMurPxDlgCallHomeConfig dialog(request, nullptr);
  dialog.show();
  EXPECT_FALSE(dialog.Edit(F::AuthMethod)->isVisible());
  EXPECT_TRUE(dialog.Edit(F::Account)->isVisible());
}

TEST(CallHomeDialog, SubmitKeepsARefusedFormOpenOnItsField) {
  CallHomeConfigRequest request = DialogRequest();
  CMurPxDlgCallHomeConfig dialog(request, nullptr);
  dialog.show();
  // Frame 9 is beyond the three frames of the request.
  dialog.Edit(F::LibraryFrame)->setText("9");
  QString warning;
  // The zero timer fires inside the warning's modal event loop, reads its text and closes it.
  // Without it, accept() would block on the box.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      warning = box->text();
      box->accept();
    }
  });
  dialog.accept();
  EXPECT_EQ(warning, "Invalid selection: The selected frame does not exist.");
  EXPECT_TRUE(dialog.isVisible());
  // After a refused Submit, the dialog stays open, its result is not Accepted, and focus is on the
  // offending field.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.focusWidget(), dialog.Edit(F::LibraryFrame));

  // A frame without ethernet takes port "a" on Submit.
  dialog.Edit(F::LibraryFrame)->setText("2");
  // Port b is chosen on purpose for frame 2, which has no ethernet, so Submit must replace the
  // choice with port a (0).
  dialog.PortButton(1)->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Result().ethernetPort, 0);
}

TEST(CallHomeDialog, StartsInTheFieldItWasRefusedFor) {
  CallHomeConfigRequest request = DialogRequest();
  request.focus = F::ConsoleHostName;
  CMurPxDlgCallHomeConfig dialog(request, nullptr);
  dialog.show();
  // The window is made active so that the focus the dialog sets on the refused field shows up in
  // focusWidget.
  QApplication::setActiveWindow(&dialog);
  EXPECT_EQ(dialog.focusWidget(), dialog.Edit(F::ConsoleHostName));
}

// --- conversions -------------------------------------------------------------------

TEST(CallHomeForm, UnitsAndThePortRuleOnTheWayToTheRecord) {
  // Only frame 1 has ethernet here, so frame 2 shows the port rule for a frame without one.
  FrameCapabilities caps = FrameCapabilities::Initial();
  caps.ethernet[0] = true;
  // The cases trace the conversion. 7 days gives 7 × 86400000 = 604800000 ms and 15 minutes gives
  // 900000 ms. The limits give 49 × 86400000 = 4233600000 and 71582 × 60000 = 4294920000. The
  // library port is the choice plus one on a frame with ethernet, so choice 1 gives port 2 and
  // choice 0 gives port 1. Without ethernet the port is always 1.
  struct {
    const char* days;
    const char* minutes;
    const char* frame;
    int choice;
    uint32_t heartbeatMs;
    uint32_t thresholdMs;
    uint8_t port;
  } cases[] = {
      {"7", "15", "1", 1, 604800000, 900000, 2},
      {"49", "71582", "1", 0, 4233600000u, 4294920000u, 1},
      {"0", "0", "2", 1, 0, 0, 1},  // no ethernet: the choice alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    CallHomeForm f = LibraryForm();
    f.heartbeatDays = c.days;
    f.thresholdMinutes = c.minutes;
    f.libraryFrame = c.frame;
    f.ethernetPort = c.choice;
    CallHomeRecord r;
    // Set before ApplyForm to show that fields the form does not cover keep their values in the
    // record.
    r.callInDisabled = true;
    ApplyForm(f, caps, r);
    EXPECT_EQ(r.heartbeatIntervalMs, c.heartbeatMs);
    EXPECT_EQ(r.thresholdTimeoutMs, c.thresholdMs);
    EXPECT_EQ(r.consoleLib.port, c.port);
    EXPECT_TRUE(r.callInDisabled) << "what the form does not show stays";
    // Converting back must give the same text, so the conversion loses nothing within the allowed
    // range.
    EXPECT_EQ(FormFromRecord(r).heartbeatDays, c.days);
    EXPECT_EQ(FormFromRecord(r).thresholdMinutes, c.minutes);
  }
  // An address with a blank part is written with 0 there.
  CallHomeForm f = LibraryForm();
  // Empty parts of the address, here the second and the fourth, become 0, which gives 10.0.3.0.
  f.primaryIp = "10..3.";
  CallHomeRecord r;
  ApplyForm(f, caps, r);
  EXPECT_EQ(r.primaryIp, (tovreq::Ipv4{10, 0, 3, 0}));
}

}  // namespace
