// "Analyze CAN Bus Status" against the simulated library: the event logs
// fetched from the library and the table made of them, the table from files
// on disk, what is refused before anything runs; and the three dialogs.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QValidator>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/dialogs/MurPxDlgAnalyzeCan.h"
#include "app/dialogs/MurPxDlgHecHecQ.h"
#include "app/dialogs/MurPxDlgSelectActiveNodes.h"
#include "app/jobs/MurPxJob_CANBusStatusAnalizer.h"
#include "app/workflows/Workflows.h"
#include "decoding/TovAnalyzeEventLog.h"

namespace {

// Title of the file picker opened when logs come from disk; every ExpectFiles in these tests
// matches against it.
const QString kPickerTitle = QStringLiteral("Select binary Event Log file.");

// Reads the whole file and gives an empty array when it cannot be opened, so a table that was
// never written compares as empty instead of stopping the test.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The table the analysis makes of files, written beside them as reference.
QByteArray ReferenceTable(const QStringList& files, const QString& out) {
  // The analysis takes std::string paths, kept in the caller's order, because the tests compare
  // against tables made in fetch order or pick order.
  std::vector<std::string> in;
  for (const QString& f : files) in.push_back(f.toStdString());
  // A nonzero result code is recorded as a test failure, but whatever was written to out is still
  // returned for the caller's comparison.
  EXPECT_EQ(AnalyzeCanEventLogs(in, out.toStdString()).code, 0u);
  return Bytes(out);
}

// The logs folder stays unset until a test calls UseLogsFolder, which the missing-folder case
// below relies on.
class CanWorkflowTest : public WorkflowTest {
 protected:
  // The trailing slash matches the picker start folder checked later as LogsDir() + "/".
  void UseLogsFolder() { doc->Settings().logsFolder = LogsDir() + "/"; }
};

// The engineer picks library logs and the batch "can visit", then four nodes out of group order
// with 2 fetches each; the run reorders them by card group and writes one file per node and fetch.
TEST_F(CanWorkflowTest, FetchesTheChosenNodesInGroupOrderAndAnalysesThem) {
  Connect();
  UseLogsFolder();
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Library)
      .ExpectAnswer<BatchNameRequest>("can visit")
      .ExpectDialog<SelectActiveNodesRequest>(
          [](const SelectActiveNodesRequest& r) -> std::optional<SelectActiveNodesRequest::Result> {
            // The dialog is offered the simulated library's seven active nodes in ascending order.
            EXPECT_EQ(r.nodes, (std::vector<uint8_t>{0x11, 0x21, 0x22, 0x31, 0x41, 0x42, 0x43}));
            // Four of the seven nodes, listed out of group order, fetched 2 times, with the flag
            // set.
            return SelectActiveNodesRequest::Result{{0x11, 0x31, 0x41, 0x21}, 2, true};
          });
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Completed);
  // Success logs the save line followed by the table's path, and no message box is shown.
  EXPECT_EQ(NewEvents(), (QStringList{"Succefully saved.", LogsFile("can visit CAN Bus Status.csv")}));
  EXPECT_TRUE(NewBoxes().isEmpty()) << NewBoxes().join('|').toStdString();

  // OPC cards first, then ACC, MDA and MCP cards; each fetched twice.
  QStringList fetched;
  // Times 2 gives the pass letters A and B; the names come from NodeFileName, so 0x21 gives OPC1,
  // 0x31 ACC1, 0x11 MDA1 and 0x41 MCP1.
  for (const char* node : {"OPC1", "ACC1", "MDA1", "MCP1"}) {
    for (const char* pass : {"A", "B"}) fetched << QStringLiteral("can visit EventLog %1 %2.bin").arg(node, pass);
  }
  QStringList expectedFiles = fetched;
  expectedFiles << "can visit CAN Bus Status.csv";
  // Sorted because LogsFiles() is compared in sorted order; the fetch order itself is checked
  // through the table below.
  expectedFiles.sort();
  EXPECT_EQ(LogsFiles(), expectedFiles);
  // The second ACC1 fetch holds exactly the bytes LibraryLog(0x31, 2) gives.
  EXPECT_EQ(ReadFile("can visit EventLog ACC1 B.bin"), LibraryLog(0x31, 2));

  // The table is the analysis of the fetched files in fetch order, named
  // after the whole batch name.
  QStringList paths;
  for (const QString& f : fetched) paths << LogsFile(f);
  const QByteArray table = Bytes(LogsFile("can visit CAN Bus Status.csv"));
  // The reference goes to the sandbox, outside the logs folder, and is built from the same paths
  // in fetch order.
  EXPECT_EQ(table, ReferenceTable(paths, sandbox.Path() + "/reference.csv"));
  EXPECT_TRUE(table.startsWith("Reporting Node Card, Error Type, Failing Node Card, CAN ID, Error Count"));
  // In the simulated logs ACC1 reports a CAN_LOG_DATA_RECEIVE error, which the table must contain.
  EXPECT_TRUE(table.contains("ACC1,CAN_LOG_DATA_RECEIVE,")) << table.toStdString();
}

// Both files begin with "old", so the table written to the logs folder is "old CAN Bus
// Status.csv".
TEST_F(CanWorkflowTest, AnalysesFilesFromDiskIntoATableNamedAfterTheLast) {
  Connect();
  UseLogsFolder();
  // Two event logs saved before, as a collection names them.
  QStringList files;
  for (uint8_t node : {0x21, 0x31}) {
    // Named the way a collection saves them: "old Eventlog node " plus NodeFileName, giving OPC1
    // and ACC1 here.
    const QString path = LogsFile(QStringLiteral("old Eventlog node %1.bin").arg(QString::fromStdString(NodeFileName(node))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const q470sim::Bytes log = LibraryLog(node, 2);
    f.write(reinterpret_cast<const char*>(log.data()), static_cast<qint64>(log.size()));
    files << path;
  }
  // From disk the run asks for the source and the files only; there is no batch name and no node
  // selection.
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Files).ExpectFiles(kPickerTitle, files);
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Completed);
  EXPECT_EQ(NewEvents(), (QStringList{"Succefully saved.", LogsFile("old CAN Bus Status.csv")}));
  // The picker starts in the logs folder and shows only .bin files.
  EXPECT_EQ(ui.pickerStarts.back(), LogsDir() + "/");
  EXPECT_EQ(ui.pickerFilters.back(), "unformatted log (*.bin)");
  // The reference is built from the files in pick order.
  EXPECT_EQ(Bytes(LogsFile("old CAN Bus Status.csv")), ReferenceTable(files, sandbox.Path() + "/reference.csv"));

  // A file that cannot be read fails the analysis with its lines.
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Files)
      .ExpectFiles(kPickerTitle, {LogsFile("missing.bin")})
      .ExpectBox(ResultLine(tov::kDebCreateFileFailed) + "\n");
  // The unreadable file's result line appears in the box with a trailing newline, and the run ends
  // Failed.
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Failed);
  // From the third event on: the analysis failure with its result line, then the general failure
  // line.
  EXPECT_EQ(NewEvents().mid(2), (QStringList{"Failed to Analyze CAN Bus status" + ResultLine(tov::kDebCreateFileFailed),
                                             "Failed to Analyze CAN Status bus Eventlogs."}));
}

// A table of the same name already exists; the overwrite question decides, and No leaves that
// table byte for byte.
TEST_F(CanWorkflowTest, AnEarlierTableIsReplacedOnlyWhenTheEngineerSaysSo) {
  Connect();
  UseLogsFolder();
  // One ACC1 log under a collection name, so the table the run would write is "old CAN Bus
  // Status.csv".
  const QString log = LogsFile("old Eventlog node ACC1.bin");
  {
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const q470sim::Bytes bytes = LibraryLog(0x31, 2);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  }
  const QString table = LogsFile("old CAN Bus Status.csv");
  {
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier table\n");
  }
  // The same overwrite question is expected in all three runs below.
  const QString question = "Files allready exist do you wish to overwrite these files";
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Files)
      .ExpectFiles(kPickerTitle, {log})
      .ExpectBox(question, plat::kIdNo);
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Proccess canceled by User."});
  EXPECT_EQ(Bytes(table), "earlier table\n");
  // Every queued expectation must have been used before the next run queues its own.
  ui.ExpectAllAsked();

  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Files)
      .ExpectFiles(kPickerTitle, {log})
      .ExpectBox(question, plat::kIdYes);
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Completed);
  EXPECT_EQ(NewEvents(), (QStringList{"Proccess canceled by User.", "Succefully saved.", table}));
  // After Yes the earlier table is replaced by the analysis of the one log.
  EXPECT_EQ(Bytes(table), ReferenceTable({log}, sandbox.Path() + "/reference.csv"));
  ui.ExpectAllAsked();

  // From the library the batch name is asked again, as for a collection.
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Library)
      .ExpectAnswer<BatchNameRequest>("old")
      .ExpectBox(question, plat::kIdNo)
      .ExpectCancel<BatchNameRequest>();
  // No at the question sends the run back to the batch name, and cancelling that ends it; the
  // table written after Yes is untouched.
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  EXPECT_EQ(Bytes(table), ReferenceTable({log}, sandbox.Path() + "/reference.csv"));
}

// Each refusal below ends the run Cancelled before anything is fetched or analysed.
TEST_F(CanWorkflowTest, WhatIsMissingOrCancelledRunsNothing) {
  Connect();
  // No logs folder: said instead of nothing happening.
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Library)
      .ExpectBox("No logs folder is set. Choose one with \"Log File Location...\" in the \"Set Up\" menu.");
  // Only the source was asked; without a logs folder the batch name never comes.
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  ui.ExpectAllAsked();

  UseLogsFolder();
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Library)
      .ExpectAnswer<BatchNameRequest>("c")
      .ExpectCancel<SelectActiveNodesRequest>();
  // Cancelling the node selection logs the user-cancel line.
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Proccess canceled by User."});
  ui.ExpectAllAsked();

  // A selection longer than the picker holds.
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Files)
      .ExpectFiles(kPickerTitle, {LogsDir() + "/" + QString(10300, QLatin1Char('x')) + ".bin"})
      .ExpectBox("The length of selected filenames exceeds 10240.");
  // SelectedNamesLength for one file is its path length plus 2, far above 10240 with 10300 x's, so
  // only the box is shown.
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  ui.ExpectAllAsked();

  ui.ExpectCancel<AnalyzeCanRequest>();
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Proccess canceled by User."});
  // None of the four refused runs wrote anything to the logs folder.
  EXPECT_TRUE(LogsFiles().isEmpty());
}

// A large log size in the simulator config keeps the fetch running when the progress captioned
// "Analyze CAN Bus Status" is cancelled at 5; one node, 3 fetches.
TEST_F(CanWorkflowTest, CancelDuringTheFetchesAnalysesNothing) {
  Connect(R"({"logs": {"sizes": {"2": 200000}}})");
  UseLogsFolder();
  ui.ExpectAnswer<AnalyzeCanRequest>(CanLogSource::Library)
      .ExpectAnswer<BatchNameRequest>("c")
      .ExpectAnswer<SelectActiveNodesRequest>({{0x31}, 3, true});
  ui.CancelProgressAt(5, "Analyze CAN Bus Status");
  EXPECT_EQ(Run(kCmdAnalyzeCanBusStatus), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), QStringList{"Proccess canceled by User."});
  EXPECT_TRUE(NewBoxes().isEmpty());
  // After the cancel there is no table, and the third fetch's file (letter C) does not exist.
  EXPECT_FALSE(QFile::exists(LogsFile("c CAN Bus Status.csv")));
  EXPECT_FALSE(QFile::exists(LogsFile("c EventLog ACC1 C.bin")));
}

// In the cases shown nodes come out grouped OPC (0x2_), ACC (0x3_), MDA (0x1_), then MCP (0x4_,
// 0x5_), each group keeping its input order (0x22 before 0x21); 0x60, which NodeFileName names NA,
// is dropped.
TEST(CanAnalysisRules, FetchOrderFileNamesAndPickerLength) {
  EXPECT_EQ(CMurPxJob_CANBusStatusAnalizer::FetchOrder({0x41, 0x11, 0x31, 0x22, 0x21, 0x50, 0x60, 0x12}),
            (std::vector<uint8_t>{0x22, 0x21, 0x31, 0x11, 0x12, 0x41, 0x50}));
  // A file name is the batch path, " EventLog ", the node name and a letter, A for fetch 0 up to Z
  // for fetch 25.
  EXPECT_EQ(CMurPxJob_CANBusStatusAnalizer::EventLogFileName("/l/v", 0x53, 0), "/l/v EventLog MCP19 A.bin");
  EXPECT_EQ(CMurPxJob_CANBusStatusAnalizer::EventLogFileName("/l/v", 0x31, 25), "/l/v EventLog ACC1 Z.bin");
  // One file: its path and two zeros; several: the folder once, every name,
  // each with its zero, and one more.
  EXPECT_EQ(SelectedNamesLength({"/logs/a.bin"}), 13);
  EXPECT_EQ(SelectedNamesLength({"/logs/a.bin", "/logs/bb.bin"}), 5 + 1 + 6 + 7 + 1);
}

// --- the dialogs ------------------------------------------------------------------------

TEST(CanDialogs, SelectActiveNodesOffersEveryNodeChecked) {
  // Rows follow the request's order and show node names; by default every row is checked, Times is
  // 2 and the flag is set.
  CMurPxDlgSelectActiveNodes dlg(SelectActiveNodesRequest{{0x21, 0x31, 0x53}}, nullptr);
  QTreeWidget* tree = dlg.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(2)->text(0), "MCP19");
  EXPECT_EQ(dlg.Result(), (SelectActiveNodesRequest::Result{{0x21, 0x31, 0x53}, 2, true}));
  // Times runs from 2 to 26: one letter per fetch names the files.
  dlg.Times()->setValue(100);
  EXPECT_EQ(dlg.Times()->value(), 26);
  dlg.Times()->setValue(1);
  EXPECT_EQ(dlg.Times()->value(), 2);
  // Unchecking the ACC1 row and the check box drops 0x31 from the result and clears the flag.
  tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  dlg.CurrentMccLast()->setChecked(false);
  EXPECT_EQ(dlg.Result(), (SelectActiveNodesRequest::Result{{0x21, 0x53}, 2, false}));
  // Nothing checked: nothing to continue with.
  tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  // One checked row is still enough to continue.
  EXPECT_TRUE(dlg.ContinueButton()->isEnabled());
  tree->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(dlg.ContinueButton()->isEnabled());
}

TEST(CanDialogs, AnalyzeCanAnswersTheButtonPressed) {
  struct {
    // Each case names a button accessor through a member pointer, the dialog code that clicking it
    // must leave, and the source it must report.
    QPushButton* (CMurPxDlgAnalyzeCan::*button)() const;
    int code;
    CanLogSource source;
  } cases[] = {{&CMurPxDlgAnalyzeCan::LibraryButton, QDialog::Accepted, CanLogSource::Library},
               {&CMurPxDlgAnalyzeCan::FilesButton, QDialog::Accepted, CanLogSource::Files},
               {&CMurPxDlgAnalyzeCan::CloseButton, QDialog::Rejected, CanLogSource::Library}};
  for (const auto& c : cases) {
    // A fresh dialog for each case, so no case sees another's click.
    CMurPxDlgAnalyzeCan dlg(AnalyzeCanRequest{}, nullptr);
    (dlg.*c.button)()->click();
    EXPECT_EQ(dlg.result(), c.code);
    // Result is compared only for accepted dialogs; Close is checked by its Rejected code alone.
    if (c.code == QDialog::Accepted) {
      EXPECT_EQ(dlg.Result(), c.source);
    }
  }
}

TEST(CanDialogs, HecHecQTakesTwoHexadecimalBytes) {
  CMurPxDlgHecHecQ dlg(HecHecQRequest{}, nullptr);
  // OK stays disabled until both bytes have text; one digit is enough, with "2" read as 0x02.
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  dlg.Byte0()->setText("4f");
  EXPECT_FALSE(dlg.OkButton()->isEnabled());
  dlg.Byte1()->setText("2");
  EXPECT_TRUE(dlg.OkButton()->isEnabled());
  EXPECT_EQ(dlg.Result(), (std::array<uint8_t, 2>{0x4F, 0x02}));
  // Only hexadecimal digits, two at most, get into the edits.
  for (const char* text : {"g7", "7z", "A12", " 1"}) {
    QString t = QString::fromLatin1(text);
    int pos = 0;
    EXPECT_EQ(dlg.Byte0()->validator()->validate(t, pos), QValidator::Invalid) << text;
  }
  EXPECT_EQ(dlg.Byte0()->maxLength(), 2);
}

}  // namespace
