// "Set Gripper Type", "Reset CF Card Designator" and "Node Card Check
// Type" against the simulated library: what the engineer is asked, every
// box and event line, and what the library's cards hold afterwards; then
// the dialogs these procedures add.
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ScriptedLink.h"
#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/dialogs/MurPxDlgNodeChoice.h"
#include "app/dialogs/MurPxDlgTextReport.h"
#include "app/dialogs/MurPxDlgWarning.h"
#include "app/jobs/MurPxJob.h"
#include "formats/NvramLayout.h"
#include "framework/TovResult.h"

namespace {

// --- "Set Gripper Type" ------------------------------------------------------------

const QString kConfirm =
    "Both grippers are currently LTO grippers. The gripper type will be changed to universal grippers if "
    "you continue. Make sure the correct gripper type is already installed. The ACC and OPC will be reset "
    "immediately.";
// Every outcome except the full success ends with this event line, Failed ones included; the
// doubled spaces around the command name are matched exactly.
const QString kGripperCancelled = "Command  <Set Gripper Type>  was cancelled.";
const QString kByUser = "Procedure cancelled by user.";
const QString kUnsupported = "Procedure cancelled. Unsupported library model.";
// What a successful write to the accessor logs: type 3 written and both gripper bytes read back as
// 0x03.
const QString kAccWritten = "ACC gripper type: universal (3) written, reads 0x03 0x03.";
const QString kOpcWritten = "OPC gripper type: universal (3) written, reads 0x03 0x03.";

using Gripper = std::array<uint8_t, 2>;

// One outcome of the command per instance. The "%R" entries in events and boxes are passed through
// RefusalEvents and RefusalBoxes before they are compared, so a case only lists its own texts.
struct GripperCase {
  const char* name;
  std::string scenario;
  bool goOn = true;                  ///< the warning answered CONTINUE
  std::optional<int> confirmAnswer;  ///< the LTO question and its answer (nullopt: not asked)
  QStringList events;
  QStringList boxes;                 ///< after the question
  // The two gripper bytes (media A, media B) of the accessor 0x31 and the panel 0x21 after the
  // run; the simulator's default library starts at {1, 1}, which is what the unchanged cases
  // expect.
  Gripper accAfter, opcAfter;
  bool reset = false;                ///< both resets were sent
  Outcome outcome;
};

class GripperTypeTest : public WorkflowTest, public ::testing::WithParamInterface<GripperCase> {
 protected:
  // Reads the bytes straight from the simulator's NVRAM rather than through the tool, so a faulty
  // read path in the tool cannot hide a wrong write.
  Gripper GripperOf(uint8_t node) {
    Gripper g{};
    server.Inspect([&](q470sim::Library& lib) {
      namespace cid = q470::nvram::cid;
      const q470sim::Bytes& nv = lib.Nvram(node);
      g = {nv[cid::At(cid::kGripperMediaA)], nv[cid::At(cid::kGripperMediaB)]};
    });
    return g;
  }
};

TEST_P(GripperTypeTest, ChecksAskWritesReadsBackAndResets) {
  const GripperCase& c = GetParam();
  recordTranscript = true;
  Connect(c.scenario);
  ui.ExpectDialog<WarningRequest>([&c](const WarningRequest& r) {
    EXPECT_EQ(r.caption, "Set Gripper Type");
    EXPECT_FALSE(r.lines.isEmpty());
    // An empty answer is how the warning's Cancel is given; CONTINUE answers true.
    return c.goOn ? std::optional<bool>(true) : std::nullopt;
  });
  // The confirmation, when asked, goes first and is queued with its own answer; the loop then
  // starts at index 1 so it is not queued a second time. Every other box gets the default answer,
  // in the order listed.
  QStringList boxes = RefusalBoxes(c.boxes);
  if (c.confirmAnswer) {
    ui.ExpectBox(kConfirm, *c.confirmAnswer);
    boxes.prepend(kConfirm);
  }
  for (qsizetype i = c.confirmAnswer ? 1 : 0; i < boxes.size(); ++i) ui.ExpectBox(boxes[i]);
  EXPECT_EQ(Run(kCmdSetGripperType), c.outcome);

  // Both lists are compared whole, so an extra or missing line or box fails the case, not only a
  // wrong one.
  EXPECT_EQ(NewEvents(), RefusalEvents(c.events));
  EXPECT_EQ(NewBoxes(), boxes);
  EXPECT_EQ(GripperOf(0x31), c.accAfter);
  EXPECT_EQ(GripperOf(0x21), c.opcAfter);
  // Reset node: 90 00 node.
  const QString t = Transcript();
  // A node reset is the packet 90 00 followed by the node. Both packets must appear or neither:
  // ResetFails still expects both, because the refused reset of 0x21 is still sent and recorded.
  EXPECT_EQ(t.contains("T>L PKT 02 03 90 00 31"), c.reset);
  EXPECT_EQ(t.contains("T>L PKT 02 03 90 00 21"), c.reset);
}

// Builds a scenario in which the simulator refuses every packet that matches the given hex text.
// In the cases below, "40 01 31" makes the accessor's read fail and "40 03 21" the panel's write
// fail.
std::string Refusing(const char* match) {
  return std::string(R"({"faults": {"refuse": [{"match": ")") + match + R"("}]}})";
}

// Each test is named after its case's name, so the names must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GripperTypeTest,
    ::testing::Values(
        GripperCase{"LtoChangedToUniversal", "{}", true, plat::kIdOk,
                    {kAccWritten, kOpcWritten, "Command  <Set Gripper Type>  was completed."}, {}, {3, 3}, {3, 3},
                    true, Outcome::Completed},
        GripperCase{"LtoQuestionCancelled", "{}", true, plat::kIdCancel, {kGripperCancelled}, {kByUser},
                    {1, 1}, {1, 1}, false, Outcome::Cancelled},
        GripperCase{"WarningCancelled", "{}", false, std::nullopt, {kGripperCancelled}, {kByUser}, {1, 1},
                    {1, 1}, false, Outcome::Cancelled},
        GripperCase{"AlreadyUniversal", R"({"library": {"gripper_type": 3}})", true, std::nullopt,
                    {kGripperCancelled}, {"Procedure cancelled. Gripper type is universal gripper."}, {3, 3},
                    {3, 3}, false, Outcome::Cancelled},
        GripperCase{"OtherModel", R"({"frames": [{"model": "RA1", "serial": "7854321"}]})", true, std::nullopt,
                    {kGripperCancelled}, {kUnsupported}, {1, 1}, {1, 1}, false, Outcome::Cancelled},
        GripperCase{"ServiceBayRefused", R"({"service_bays": [{"model": "SA1", "serial": "7854399"}]})", true,
                    std::nullopt, {kGripperCancelled}, {kUnsupported}, {1, 1}, {1, 1}, false,
                    Outcome::Cancelled},
        GripperCase{"ReadFails", Refusing("40 01 31"), true, std::nullopt,
                    {"Failed to get gripper data.%R", kGripperCancelled},
                    {"%R", "Failed to get gripper data. Contact support."}, {1, 1}, {1, 1}, false,
                    Outcome::Cancelled},
        GripperCase{"AccessorBytesDiffer", R"({"nodes": {"0x31": {"gripper": [1, 3]}}})", true, std::nullopt,
                    {kGripperCancelled}, {"InConsistent gripper type. Contact support."}, {1, 3}, {1, 1}, false,
                    Outcome::Cancelled},
        GripperCase{"AccAndOpcDiffer", R"({"nodes": {"0x21": {"gripper": [3, 3]}}})", true, std::nullopt,
                    {kGripperCancelled}, {"InConsistent NVRAM data. Contact support."}, {1, 1}, {3, 3}, false,
                    Outcome::Cancelled},
        // The ACC took the new type, the OPC refused: nothing is reset and
        // the lines say what each card now holds.
        GripperCase{"OpcWriteFails", Refusing("40 03 21"), true, plat::kIdOk,
                    {"Failed to set gripper data.%R", kAccWritten,
                     "OPC gripper type: write failed, reads 0x01 0x01.", kGripperCancelled},
                    {"%R", "Failed to set gripper type. ACC=0x0 OPC=0x20420010"}, {3, 3}, {1, 1}, false,
                    Outcome::Failed},
        // The ACC refused: the OPC is left as it was, so both still agree.
        GripperCase{"AccWriteFails", Refusing("40 03 31"), true, plat::kIdOk,
                    {"Failed to set gripper data.%R", "ACC gripper type: write failed, reads 0x01 0x01.",
                     "OPC gripper type: not written, reads 0x01 0x01.", kGripperCancelled},
                    {"%R", "Failed to set gripper type. ACC=0x20420010 OPC=not written"}, {1, 1}, {1, 1}, false,
                    Outcome::Failed},
        GripperCase{"ResetFails", Refusing("90 00 21"), true, plat::kIdOk,
                    {kAccWritten, kOpcWritten, "Failed to reset node card.%R", kGripperCancelled},
                    {"%R", "Failed to reset card. ACC=0x0 OPC=0x20420010"}, {3, 3}, {3, 3}, true,
                    Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// --- "Reset CF Card Designator" --------------------------------------------------------

const QString kCfConfirm =
    "If you proceed, the CF card designator for the compact flash card \nin node card MCP1 will be reset. Do "
    "you want to continue?";
// The one event line for a cancelled "Reset CF Card Designator", whether it was cancelled at the
// node list or at the question.
const QString kCfCancelled = "Command  <Reset CF Card Designator>  was cancelled.";

class ResetCfCardTest : public WorkflowTest {
 protected:
  /// Answers the node list with frame card 0x41 after checking the list.
  void ChooseFrameCard1() {
    // The list must hold exactly these names in this order. Answering 0x41 is why kCfConfirm names
    // MCP1.
    ui.ExpectDialog<NodeChoiceRequest>([](const NodeChoiceRequest& r) {
      QStringList names;
      for (const auto& n : r.nodes) names << n.name;
      EXPECT_EQ(names, (QStringList{"MDA1", "OPC1", "OPC2", "ACC1", "MCP1", "MCP2", "MCP3"}));
      return std::optional<uint8_t>(0x41);
    });
  }
};

// Only the chosen card gets the reset message, and a success adds exactly one event line.
TEST_F(ResetCfCardTest, ResetsTheChosenCardAfterYes) {
  recordTranscript = true;
  Connect();
  ChooseFrameCard1();
  ui.ExpectBox(kCfConfirm, plat::kIdYes);
  EXPECT_EQ(Run(kCmdResetCfCard), Outcome::Completed);
  EXPECT_EQ(NewEvents(), QStringList{"Reset CF Card Designator successfully."});
  // Message 0x012 to the chosen card, task 0x12.
  EXPECT_TRUE(Transcript().contains("msg 0x012 to 41/12")) << Transcript().toStdString();
}

TEST_F(ResetCfCardTest, NoOrCancelChangesNothing) {
  recordTranscript = true;
  Connect();
  ChooseFrameCard1();
  // The first run answers No at the question; the second run cancels the node list itself, which
  // ChooseFrameCard1 answered only once. Both runs log the same line, and neither sends message
  // 0x012.
  ui.ExpectBox(kCfConfirm, plat::kIdNo).ExpectCancel<NodeChoiceRequest>();
  EXPECT_EQ(Run(kCmdResetCfCard), Outcome::Cancelled);
  EXPECT_EQ(Run(kCmdResetCfCard), Outcome::Cancelled);
  EXPECT_EQ(NewEvents(), (QStringList{kCfCancelled, kCfCancelled}));
  EXPECT_FALSE(Transcript().contains("msg 0x012"));
}

TEST_F(ResetCfCardTest, MissingCardIsReportedWithItsText) {
  // With this scenario the frame card reports no compact flash card, so the run fails with that
  // result's text as its box.
  Connect(R"({"nodes": {"0x41": {"cf_card": false}}})");
  ChooseFrameCard1();
  const QString text = QString::fromStdString(FormatResultCode(tov::kDebNoCfCard));
  ui.ExpectBox(kCfConfirm, plat::kIdYes).ExpectBox(text);
  EXPECT_EQ(Run(kCmdResetCfCard), Outcome::Failed);
  // The result line comes before the failure line here; the scripted test below expects the
  // opposite order for its result.
  EXPECT_EQ(NewEvents(), (QStringList{ResultLine(tov::kDebNoCfCard), "Failed to reset CF Card Designator."}));
}

TEST_F(ResetCfCardTest, WithoutNodesNoDialogIsShown) {
  Connect();
  // Clearing the active nodes after Connect means the node list would be empty. The command then
  // stops with one box, shows no dialog and logs nothing.
  doc->Config().activeNodes.clear();
  ui.ExpectBox("No node is installed.");
  EXPECT_EQ(Run(kCmdResetCfCard), Outcome::Cancelled);
  EXPECT_TRUE(NewEvents().isEmpty());
  EXPECT_TRUE(ui.dialogs.empty());
}

// The compact flash card that does not answer is reported by the library
// as a result of its own; the simulated cards always answer, so a scripted
// library gives it.
TEST(ResetCfCardScripted, NoResponseFromTheCardTellsToCheckIt) {
  ProfileSandbox sandbox;
  ScriptedUi ui;
  auto owned = std::make_unique<ScriptedLink>();
  ScriptedLink* link = owned.get();
  // Replies kDebCfCardNoResponse only to a packet whose little-endian 16-bit field at offset 2 is
  // the ResetCFCard task. Every other packet gets a default ScriptedReply.
  link->script = [](std::span<const uint8_t> input) {
    ScriptedReply r;
    if (Le16(input.data() + 2) == TovDebTaskId::ResetCFCard) r.status = tov::kDebCfCardNoResponse;
    return r;
  };
  auto doc = std::make_unique<CMurPxDoc>(ToolSettings::Defaults(), std::move(owned), ui);
  // The link reports to the document's window and is opened by hand, since no WorkflowTest fixture
  // does it here.
  link->SetNotifyWindow(doc->NotifyWindow(), kSessionNotifyMessage);
  link->OpenPort();
  // With 0x31 as the only active node, answering the list with 0x31 is why the question names
  // ACC1.
  doc->Config().activeNodes = {0x31};
  const QString text = QString::fromStdString(FormatResultCode(tov::kDebCfCardNoResponse));
  ui.ExpectAnswer<NodeChoiceRequest>(0x31)
      .ExpectBox(
          "If you proceed, the CF card designator for the compact flash card \nin node card ACC1 will be reset. "
          "Do you want to continue?",
          plat::kIdYes)
      .ExpectBox(text);
  // The history is marked before the run, so only this run's event lines are compared.
  const qsizetype mark = doc->Events().History().size();
  EXPECT_EQ(RunCommandWorkflow(*doc, kCmdResetCfCard), Outcome::Failed);
  EXPECT_EQ(doc->Events().History().mid(mark),
            (QStringList{"File not erased. Please confirm that the Compact Flash card is installed.",
                         ResultLine(tov::kDebCfCardNoResponse)}));
  ui.ExpectAllAsked();
  // The link is joined while the document that owns it still exists; the document is destroyed
  // only afterwards.
  link->Join();
  doc.reset();
}

// --- "Node Card Check Type" ---------------------------------------------------------------

class NodeCardCheckTest : public WorkflowTest {
 protected:
  /// Runs the check and returns the text it showed.
  QString Check(Outcome expected, const QStringList& boxes = {}) {
    // Queues the boxes before the report, because the boxes are expected to come first. The report
    // is answered with an empty optional, and the text it was given is returned.
    QString shown;
    for (const QString& b : boxes) ui.ExpectBox(b);
    ui.ExpectDialog<TextReportRequest>([&shown](const TextReportRequest& r) {
      EXPECT_EQ(r.caption, "Node Card Type Check");
      shown = r.text;
      return std::optional<bool>();
    });
    EXPECT_EQ(Run(kCmdNodeCardCheckType), expected);
    return shown;
  }
};

TEST_F(NodeCardCheckTest, ListsTheCardsThatAreNotEnhanced) {
  // The panel card and frame 2's card are of type 2.
  Connect();
  // Lines are separated and ended by \r\n. Per the comment above, OPC1 is the panel card and MCP2
  // frame 2's card, both of type 2.
  EXPECT_EQ(Check(Outcome::Completed),
            "The following node cards are not enhanced node cards: \r\nOPC1\r\nMCP2\r\n");
  EXPECT_TRUE(NewEvents().isEmpty());
}

TEST_F(NodeCardCheckTest, AllEnhanced) {
  // With these overrides, no card left in the library is of type 2.
  Connect(R"({"nodes": {"0x21": {"card_pass": 3}}, "frames": [{"model": "KB1", "serial": "7854321"}]})");
  EXPECT_EQ(Check(Outcome::Completed), "All node cards are enhanced node cards");
}

TEST_F(NodeCardCheckTest, ACardThatDoesNotAnswerIsUnknownNeverEnhanced) {
  // Refusing message 0x1F6 to node 0x22 makes OPC2's type unknown. It is listed as unknown, not
  // counted as enhanced, and the run fails.
  Connect(R"({"nodes": {"0x21": {"card_pass": 3}}, "frames": [{"model": "KB1", "serial": "7854321"}],
              "faults": {"refuse": [{"match": "msg 0x1F6@0x22"}]}})");
  EXPECT_EQ(Check(Outcome::Failed, RefusalBoxes({"%R"})),
            "The type of the following node cards is unknown (the query failed): \r\nOPC2\r\n");
  EXPECT_EQ(NewEvents(), RefusalEvents({"Failed to get card pass information.%R"}));
}

// --- the dialogs ---------------------------------------------------------------------------

TEST(NodeCardDialogs, WarningDefaultsToCancel) {
  // Cancel is the default button, so pressing Enter in the warning does not continue.
  CMurPxDlgWarning d(WarningRequest{"Set Gripper Type", {"first", "second"}}, nullptr);
  EXPECT_EQ(d.windowTitle(), "Set Gripper Type");
  EXPECT_TRUE(d.CancelButton()->isDefault());
  EXPECT_EQ(d.ContinueButton()->text(), "C&ONTINUE");
}

TEST(NodeCardDialogs, NodeChoiceSubmitsTheSelectedCard) {
  NodeChoiceRequest r;
  r.nodes = {{0x21, "OPC1"}, {0x41, "MCP1"}};
  CMurPxDlgNodeChoice d(r, nullptr);
  // Submit stays disabled until a row is chosen; row 1 holds 0x41, which then becomes the result.
  EXPECT_FALSE(d.SubmitButton()->isEnabled());
  d.List()->setCurrentRow(1);
  EXPECT_TRUE(d.SubmitButton()->isEnabled());
  EXPECT_EQ(d.Result(), 0x41);
}

TEST(NodeCardDialogs, TextReportIsReadOnlyWithOneLinePerCard) {
  CMurPxDlgTextReport d(TextReportRequest{"Node Card Type Check", "A: \r\nOPC1\r\nMCP2\r\n"}, nullptr);
  EXPECT_TRUE(d.Text()->isReadOnly());
  // The report's \r\n separators come back from the editor as plain \n.
  EXPECT_EQ(d.Text()->toPlainText(), "A: \nOPC1\nMCP2\n");
}

}  // namespace
