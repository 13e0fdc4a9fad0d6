// "Memory Verification / Correction" against the simulated library: the
// command's confirmation, then the dialog built from the workflow's request
// (as the GUI builds it) reading structures from node cards, showing them
// parsed and raw, editing and zeroing bytes, writing them back to every
// accessor and the operator panel, clearing gripper contents, and loading a
// backup file the simulator made.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QKeyEvent>
#include <QTreeView>
#include <QTreeWidget>

#include "WorkflowFixture.h"
#include "app/dialogs/MurPxDlgMemoryValidationCorrection.h"
#include "decoding/TovMemoryValidation.h"
#include "formats/NvramLayout.h"
#include "framework/TovResult.h"

namespace {

using Dialog = CMurPxDlgMemoryValidationCorrection;

const QString kConfirm = QStringLiteral("Perform this function ONLY under the guidance of QVS");
const QString kWriteQuestion = QStringLiteral("Are you sure you want to write this to NVRAM");
const QString kWriteFailed = QStringLiteral("Memory changes could not be applied");
const QColor kGreen(0x00, 0x82, 0x00);

/// The text of a raw-view cell.
QString Cell(const Dialog& d, int row, int column) {
  return d.RawView()->model()->index(row, column).data().toString();
}
/// Sends one key press (and its release) to w, as typing does.
void Key(QWidget* w, int key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) Key(w, QKeySequence(QString(c)).isEmpty() ? 0 : QKeySequence(QString(c))[0].key(), QString(c));
}
bool CellMarked(const Dialog& d, int row, int column) {
  return d.RawView()->model()->index(row, column).data(Qt::BackgroundRole) == QVariant(kGreen);
}
bool LineMarked(const Dialog& d, int line) {
  return d.ParsedView()->model()->index(line, 0).data(Qt::BackgroundRole) == QVariant(kGreen);
}
QString Line(const Dialog& d, int line) { return d.ParsedView()->model()->index(line, 0).data().toString(); }

class MemoryValidationTest : public WorkflowTest {
 protected:
  /// A node's NVRAM in the simulator now.
  q470sim::Bytes Nvram(uint8_t node) {
    q470sim::Bytes out;
    server.Inspect([&](q470sim::Library& lib) { out = lib.Nvram(node); });
    return out;
  }
  /// Structure n as a node keeps it now.
  std::vector<uint8_t> Kept(uint8_t node, int n) {
    const tovmem::Structure& s = tovmem::StructureAt(n);
    const q470sim::Bytes nv = Nvram(node);
    return std::vector<uint8_t>(nv.begin() + s.offset, nv.begin() + s.offset + s.totalSize);
  }
  /// Runs the command: the confirmation is answered with OK, and act works
  /// the dialog the GUI would build from the workflow's request.
  void WithDialog(const std::function<void(Dialog&, const MemoryValidationRequest&)>& act) {
    ui.ExpectBox(kConfirm, plat::kIdOk).ExpectDialog<MemoryValidationRequest>([&](const MemoryValidationRequest& r) {
      Dialog d(ui, r, nullptr);
      d.show();
      act(d, r);
      return std::optional<bool>(true);
    });
    EXPECT_EQ(Run(kCmdMemoryVerification), Outcome::Completed);
  }
  /// Chooses structure n and reads it from the chosen node.
  static void Read(Dialog& d, int n) {
    d.StructureButton(n)->click();
    d.ReadButton()->click();
  }
};

TEST_F(MemoryValidationTest, ReadsAStructureAndShowsItParsedAndRawEachPointingAtTheOther) {
  Connect();
  WithDialog([&](Dialog& d, const MemoryValidationRequest& r) {
    EXPECT_EQ(r.sources, (std::vector<MemorySource>{{"ACC_1", 0x31}, {"OPC_1", 0x21}}));
    EXPECT_EQ(d.SourceCombo()->count(), 2);
    // Nothing to show or write before a read.
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    EXPECT_FALSE(d.ResetButton()->isEnabled());
    EXPECT_FALSE(d.SectionTree()->isEnabled());

    Read(d, 3);
    EXPECT_EQ(d.StructureBytes(), Kept(0x31, 3));
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
    EXPECT_EQ(d.ShownLabel()->text(), "Showing the NVRAM of ACC_1");
    // The tree: the root and one item per key manager record.
    QTreeWidgetItem* root = d.SectionTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Section Partitions");
    EXPECT_EQ(root->childCount(), 80);
    EXPECT_EQ(root->child(79)->text(0), "Key Mngr Type  79");
    // The whole structure: 1600 bytes in 200 rows from offset 0x2D000.
    EXPECT_EQ(d.Section(), -1);
    EXPECT_EQ(d.RawView()->model()->rowCount(), 200);
    EXPECT_EQ(d.RawView()->model()->headerData(0, Qt::Horizontal).toString(), "Offset");
    EXPECT_EQ(d.RawView()->model()->headerData(8, Qt::Horizontal).toString(), "08");
    EXPECT_EQ(Cell(d, 0, 0), "02D000");
    EXPECT_EQ((QStringList{Cell(d, 0, 1), Cell(d, 0, 2), Cell(d, 0, 3), Cell(d, 0, 4), Cell(d, 0, 5),
                           Cell(d, 0, 6), Cell(d, 0, 7)}),
              (QStringList{"C0", "00", "02", "28", "0E", "D9", "30"}));
    EXPECT_EQ(Cell(d, 199, 0), "02D638");
    EXPECT_EQ(d.ParsedView()->model()->rowCount(), 2 + 80 * 10);
    EXPECT_EQ(Line(d, 3), "IP: 192.0.2.40");
    EXPECT_EQ(Line(d, 4), "Port : 3801");

    // One section: its 20 bytes in three rows, the last one part-filled.
    d.SelectSection(1);
    EXPECT_EQ(d.RawView()->model()->rowCount(), 3);
    EXPECT_EQ(Cell(d, 0, 0), "02D014");
    EXPECT_EQ(Cell(d, 2, 4), "00");
    EXPECT_EQ(Cell(d, 2, 5), "");
    EXPECT_EQ(d.ParsedView()->model()->rowCount(), 2 + 10);
    EXPECT_EQ(Line(d, 2), "Section 1 ");

    // A parsed line marks its bytes; a byte marks its line.
    d.SelectSection(0);
    d.ParsedView()->setCurrentIndex(d.ParsedView()->model()->index(4, 0));  // "Port : 3801"
    EXPECT_FALSE(CellMarked(d, 0, 4));
    EXPECT_TRUE(CellMarked(d, 0, 5));
    EXPECT_TRUE(CellMarked(d, 0, 6));
    EXPECT_FALSE(CellMarked(d, 0, 7));
    d.RawView()->setCurrentIndex(d.RawView()->model()->index(1, 3));  // byte 10, "SSL Active"
    EXPECT_EQ(Line(d, 10), "SSL Active: NO");
    EXPECT_TRUE(LineMarked(d, 10));
    EXPECT_FALSE(LineMarked(d, 4));
  });
  EXPECT_EQ(NewBoxes(), QStringList{kConfirm});
}

TEST_F(MemoryValidationTest, ResettingSection2OfTheTierAccessDataZeroesItsBytesInTheDialogOnly) {
  Connect();
  const std::vector<uint8_t> kept = Kept(0x31, 7);
  WithDialog([&](Dialog& d, const MemoryValidationRequest&) {
    Read(d, 7);
    d.SelectSection(2);
    EXPECT_EQ(Cell(d, 0, 0), "032F30");
    EXPECT_EQ(Cell(d, 2, 0), "032F40");
    EXPECT_EQ(Cell(d, 0, 1), "00");
    EXPECT_EQ(Cell(d, 0, 2), "03");
    ui.ExpectBox("Are you sure you want to Reset this to section", plat::kIdNo)
        .ExpectBox("Are you sure you want to Reset this to section", plat::kIdYes);
    d.ResetButton()->click();
    EXPECT_EQ(d.StructureBytes(), kept);  // No keeps everything
    d.ResetButton()->click();
    std::vector<uint8_t> want = kept;
    std::fill(want.begin() + 48, want.begin() + 72, 0);
    EXPECT_EQ(d.StructureBytes(), want);
    for (int row = 0; row < 3; ++row)
      for (int c = 1; c <= 8; ++c) EXPECT_EQ(Cell(d, row, c), "00") << row << "," << c;
    EXPECT_EQ(Line(d, 2), "Value 0 :00000000");
  });
  EXPECT_NE(std::vector<uint8_t>(kept.begin() + 48, kept.begin() + 72), std::vector<uint8_t>(24, 0));
  EXPECT_EQ(Kept(0x31, 7), kept);  // nothing was written
}

TEST_F(MemoryValidationTest, AnEditedByteIsWrittenToEveryCardAndAFailedCardShowsOneBox) {
  Connect(R"({"library": {"accessors": 2}, "faults": {"refuse": [{"match": "40 03 32"}]}})");
  WithDialog([&](Dialog& d, const MemoryValidationRequest& r) {
    EXPECT_EQ(r.sources, (std::vector<MemorySource>{{"ACC_1", 0x31}, {"ACC_2", 0x32}, {"OPC_1", 0x21}}));
    Read(d, 7);
    // Edit byte 0 as the engineer does: type over the cell and press Enter.
    const QModelIndex cell = d.RawView()->model()->index(0, 1);
    d.RawView()->setCurrentIndex(cell);
    d.RawView()->edit(cell);
    auto* editor = d.RawView()->findChild<QLineEdit*>("byteEditor");
    ASSERT_NE(editor, nullptr);
    Type(editor, "a.bc");  // hex digits only, two at most
    EXPECT_EQ(editor->text(), "ab");
    Key(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view takes the value when it gets back
    EXPECT_EQ(Cell(d, 0, 1), "AB");
    EXPECT_EQ(Line(d, 1), "Tier 0");
    EXPECT_EQ(Line(d, 2), "Value 0 :AB010000");
    EXPECT_TRUE(LineMarked(d, 2));

    ui.ExpectBox(kWriteQuestion, plat::kIdYes).ExpectBox(kWriteFailed);
    d.ApplyButton()->click();
    EXPECT_EQ(ui.boxes.back().caption, "Memory Verificaction");
  });
  const uint32_t at = q470::nvram::tier::kBase;
  EXPECT_EQ(Nvram(0x31)[at], 0xAB);
  EXPECT_EQ(Nvram(0x32)[at], 0x00);
  EXPECT_EQ(Nvram(0x21)[at], 0xAB);
  // The write ends with what was applied where, and where not.
  const QString what = "Memory changes of \"" + QLatin1String(tovmem::StructureAt(7).name) + "\"";
  EXPECT_EQ(NewEvents(), (QStringList{what + " applied to ACC_1, OPC_1.", what + " not applied to ACC_2."}));
}

TEST_F(MemoryValidationTest, AShortReadIsAFailureAndShowsNothing) {
  // Memory reads longer than 100 bytes come in two packets; the first read
  // of the accessor is one byte short.
  Connect(R"({"timing": {"memory_read_split": 100},
              "faults": {"short_reply": [{"match": "40 01 31", "times": 1}]}})");
  WithDialog([&](Dialog& d, const MemoryValidationRequest&) {
    ui.ExpectBox(QString::fromStdString(FormatResultCode(tov::kDebBadDataLength)))
        .ExpectBox("Error Reading from NVRAM in Node.")
        .ExpectBox("( 20420004 ) Error trying to read RAM Memory: 18021000 .");
    Read(d, 1);
    EXPECT_TRUE(d.StructureBytes().empty());
    EXPECT_EQ(d.RawView()->model()->rowCount(), 0);
    EXPECT_EQ(d.ParsedView()->model()->rowCount(), 0);
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
    // The next read is whole.
    Read(d, 1);
    EXPECT_EQ(d.StructureBytes(), Kept(0x31, 1));
  });
}

TEST_F(MemoryValidationTest, AReadWithThePortClosedIsAFailure) {
  Connect();
  WithDialog([&](Dialog& d, const MemoryValidationRequest&) {
    doc->Link().ClosePort();
    ui.ExpectBox(QString::fromStdString(FormatResultCode(tov::kPortNotOpen)))
        .ExpectBox("Error Reading from NVRAM in Node.")
        .ExpectBox("( 20200006 ) Error trying to read RAM Memory: 18021000 .");
    Read(d, 1);
    EXPECT_TRUE(d.StructureBytes().empty());
    EXPECT_FALSE(d.ApplyButton()->isEnabled());
  });
}

TEST_F(MemoryValidationTest, ClearingAGripperWritesItsEntryAsZerosAndReadsAgain) {
  Connect();
  const uint32_t grippers = q470::nvram::gripper::kBase;
  const std::vector<uint8_t> entry = {1, 'A', '0', '0', '0', '0', '1', 'L', '5', 0x10, 0x00, 0x04, 0x12};
  server.Inspect([&](q470sim::Library& lib) {
    for (uint8_t node : {0x31, 0x21}) {
      for (uint32_t section : {1u, 2u}) {
        lib.WriteMemory(node, q470::nvram::kNodeMemoryBase + grippers + 13 * section, entry.data(), 13);
      }
    }
  });
  WithDialog([&](Dialog& d, const MemoryValidationRequest&) {
    Read(d, 10);
    EXPECT_EQ(d.ResetButton()->text(), "Cl&ear");
    d.SelectSection(1);
    EXPECT_EQ(Line(d, 1), "Accesor A Gripper 1");
    EXPECT_EQ(Line(d, 5), "  Volser: A00001L5");
    // Cancel at either question leaves the library alone.
    ui.ExpectBox("Ensure there is no cartridge in gripper", plat::kIdCancel)
        .ExpectBox("Ensure there is no cartridge in gripper", plat::kIdOk)
        .ExpectBox("Are you sure you want to Reset Gripper Contents", plat::kIdNo);
    d.ResetButton()->click();
    d.ApplyButton()->click();  // Apply does the same for the grippers
    EXPECT_EQ(Nvram(0x31)[grippers + 13], 1);

    ui.ExpectBox("Ensure there is no cartridge in gripper", plat::kIdOk)
        .ExpectBox("Are you sure you want to Reset Gripper Contents", plat::kIdYes);
    d.ResetButton()->click();
    // Read again: the whole structure, gripper 1 empty, gripper 2 kept.
    EXPECT_EQ(d.StructureBytes(), Kept(0x31, 10));
    d.SelectSection(1);
    EXPECT_EQ(Line(d, 5), "  Volser: ");
    d.StructureButton(7)->click();
    EXPECT_EQ(d.ResetButton()->text(), "&Reset");
  });
  for (uint8_t node : {0x31, 0x21}) {
    const q470sim::Bytes nv = Nvram(node);
    EXPECT_EQ(std::vector<uint8_t>(nv.begin() + grippers + 13, nv.begin() + grippers + 26), std::vector<uint8_t>(13, 0));
    EXPECT_EQ(std::vector<uint8_t>(nv.begin() + grippers + 26, nv.begin() + grippers + 39), entry);
  }
  EXPECT_EQ(NewEvents(),
            QStringList{"Gripper contents reset of \"" +
                        QString::fromStdString(tovmem::SectionItemText(tovmem::StructureAt(10), 1)) +
                        "\" applied to ACC_1, OPC_1."});
}

TEST_F(MemoryValidationTest, LoadsABackupTheSimulatorMadeAndKeepsEditsAcrossStructures) {
  // A level-8420 library with a 256 KiB NVRAM: structures 9 to 12 lie beyond it.
  Connect(R"({"library": {"firmware_level": "8420"}, "nvram": {"size": 262144}})");
  q470sim::Bytes backup, image;
  server.Inspect([&](q470sim::Library& lib) {
    backup = lib.BackupFile(0x31);
    image = lib.Nvram(0x31);
  });
  const QString path = LogsFile("B1_NVRAM.bin");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(backup.data()), static_cast<qint64>(backup.size()));
  }
  WithDialog([&](Dialog& d, const MemoryValidationRequest& r) {
    EXPECT_EQ(r.startFolder, doc->Settings().logsFolder);
    d.StructureButton(9)->click();
    ui.ExpectPicker("Select NVRAM Backup files", path);
    const size_t jobs = ui.progressCaptions.size();
    d.LoadButton()->click();
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(d.StructureButton(n)->isEnabled(), n <= 8) << n;
    EXPECT_EQ(d.Structure(), 1);  // structure 9 is not in the file
    EXPECT_EQ(d.ShownLabel()->text(), "Showing B1_NVRAM.bin");
    EXPECT_TRUE(d.ApplyButton()->isEnabled());
    EXPECT_EQ(Line(d, 2), "Section 0 ");
    EXPECT_EQ(Line(d, 3), "Drive Encryption Method: 1");
    EXPECT_EQ(Line(d, 5), "Key Server Data: 00010011");

    // Structures come from the file at once, and edits stay with it.
    d.StructureButton(7)->click();
    EXPECT_EQ(d.StructureBytes(), std::vector<uint8_t>(image.begin() + 0x32F00, image.begin() + 0x32F48));
    ASSERT_TRUE(d.RawView()->model()->setData(d.RawView()->model()->index(0, 2), "7F"));
    d.StructureButton(5)->click();
    EXPECT_EQ(Line(d, 3), "Role: Administrator");
    d.StructureButton(7)->click();
    EXPECT_EQ(Cell(d, 0, 2), "7F");
    EXPECT_EQ(ui.progressCaptions.size(), jobs);  // nothing was read from the library
  });
  // The unpacked copy beside the file.
  QFile copy(LogsFile("B1_NVRAM_UC.bin"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  const QByteArray unpacked = copy.readAll();
  EXPECT_EQ(q470sim::Bytes(unpacked.begin(), unpacked.end()), image);
}

TEST_F(MemoryValidationTest, ABadFileIsRefusedAndTheViewKept) {
  Connect();
  const QString path = LogsFile("not-a-backup.bin");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(600, 'x'));
  }
  WithDialog([&](Dialog& d, const MemoryValidationRequest&) {
    Read(d, 7);
    const std::vector<uint8_t> shown = d.StructureBytes();
    ui.ExpectPicker("Select NVRAM Backup files", path)
        .ExpectBox("RC(20420041) " + QString::fromStdString(FormatResultCode(0x20420041)).trimmed());
    d.LoadButton()->click();
    EXPECT_EQ(ui.boxes.back().caption, "Error in File");
    EXPECT_EQ(d.StructureBytes(), shown);
    EXPECT_EQ(d.ShownLabel()->text(), "Showing the NVRAM of ACC_1");
  });
}

// Without a library: a file can be looked at, but there is no card to write to.
TEST(MemoryValidation, WithoutALibraryAFileIsShownButNothingIsApplied) {
  ProfileSandbox sandbox;
  ScriptedUi ui;
  CMurPxDoc doc(ToolSettings::Defaults(), MakeDebCtrlLink(), ui);
  q470sim::LibraryConfig cfg;
  q470sim::Faults faults;
  std::string err;
  ASSERT_TRUE(q470sim::LoadScenario("{}", &cfg, &faults, &err));
  q470sim::Library lib(cfg, faults);
  const q470sim::Bytes backup = lib.BackupFile(0x31);
  const QString path = sandbox.Path() + "/Lib.bin";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(backup.data()), static_cast<qint64>(backup.size()));
  }
  ui.ExpectBox(kConfirm, plat::kIdOk).ExpectDialog<MemoryValidationRequest>([&](const MemoryValidationRequest& r) {
    EXPECT_TRUE(r.sources.empty());
    Dialog d(ui, r, nullptr);
    EXPECT_FALSE(d.ReadButton()->isEnabled());
    ui.ExpectPicker("Select NVRAM Backup files", path).ExpectBox(kWriteQuestion, plat::kIdYes).ExpectBox(kWriteFailed);
    d.LoadButton()->click();
    // The library's level is unknown; the file's (A120) opens 11 and 12.
    EXPECT_TRUE(d.StructureButton(12)->isEnabled());
    d.ApplyButton()->click();
    return std::optional<bool>(true);
  });
  EXPECT_EQ(RunCommandWorkflow(doc, kCmdMemoryVerification), Outcome::Completed);
  ui.ExpectAllAsked();
}

TEST(MemoryValidation, StructuresElevenAndTwelveNeedALevelAboveNineThousand) {
  ScriptedUi ui;
  const std::pair<const char*, bool> levels[] = {
      {"", false}, {"8420", false}, {"9000", false}, {"9001", true}, {"9720", true}, {"A120", true}};
  for (const auto& [level, open] : levels) {
    MemoryValidationRequest r;
    r.codeLevel = level;
    Dialog d(ui, r, nullptr);
    for (int n = 1; n <= 12; ++n) EXPECT_EQ(d.StructureButton(n)->isEnabled(), n <= 10 || open) << level << " " << n;
  }
}

TEST(MemoryValidation, EveryInputHasALabelWithAMnemonic) {
  ScriptedUi ui;
  MemoryValidationRequest r;
  r.sources = {{"ACC_1", 0x31}};
  Dialog d(ui, r, nullptr);
  for (QWidget* input : std::initializer_list<QWidget*>{d.SourceCombo(), d.SectionTree(), d.ParsedView(), d.RawView()}) {
    const QLabel* label = nullptr;
    for (const QLabel* l : d.findChildren<QLabel*>()) {
      if (l->buddy() == input) label = l;
    }
    ASSERT_NE(label, nullptr) << input->objectName().toStdString();
    EXPECT_TRUE(label->text().contains('&')) << label->text().toStdString();
    EXPECT_FALSE(input->accessibleName().isEmpty()) << input->objectName().toStdString();
  }
  for (QPushButton* b : d.findChildren<QPushButton*>()) EXPECT_TRUE(b->text().contains('&')) << b->text().toStdString();
}

TEST(MemoryValidation, SourcesAreTheActiveAccessorsAndTheOperatorPanel) {
  struct Case {
    std::vector<uint8_t> active;
    std::vector<MemorySource> sources;
  } cases[] = {
      {{0x11, 0x21, 0x22, 0x31, 0x41}, {{"ACC_1", 0x31}, {"OPC_1", 0x21}}},
      {{0x32, 0x21, 0x31, 0x2F}, {{"ACC_1", 0x31}, {"ACC_2", 0x32}, {"OPC_1", 0x21}}},
      {{0x22, 0x23, 0x32}, {{"ACC_2", 0x32}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    CMurPxCfgSysData cfg;
    cfg.activeNodes = c.active;
    EXPECT_EQ(MemorySources(cfg), c.sources);
  }
}

}  // namespace
