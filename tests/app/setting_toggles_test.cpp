// The library setting procedures of the "Commands" menu against the
// simulated library, one table: the value the library holds, the dialog it
// gives, the answer, the value the library holds afterwards, and the event
// lines and boxes; with Cancel and read and write failures. Then the setting
// dialog itself.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "WorkflowFixture.h"
#include "app/MurPxCommands.h"
#include "app/dialogs/MurPxDlgSetting.h"
#include "app/jobs/MurPxJob.h"
#include "framework/TovResult.h"

namespace {

using Setting = uint8_t q470sim::SettingsConfig::*;
using q470sim::SettingsConfig;

// One row of the table, a run of one command against one simulated library. An empty caption means
// the procedure must fail or stop before it asks anything, so no dialog expectation is registered
// for that row. An empty `answer` vector is how the rows press the accept button of a dialog that
// has no options.
struct ToggleCase {
  const char* name;
  int command;
  // Built by Scenario below, so every row states the library's starting settings, its firmware
  // level and at most one refused message.
  std::string scenario;  ///< settings, level and faults
  /// The dialog as asked (no caption: no dialog is expected).
  QString caption;
  QStringList lines;
  // Compared with the request's options reduced to (label, checked), in order. A dialog with
  // buttons only expects an empty list.
  std::vector<std::pair<QString, bool>> options;  ///< label and checked
  // Compared with the trimmed currentLabel, one space and currentValue: "Current value is: " and
  // "OFF" give "Current value is: OFF". An empty currentLabel must match an empty string.
  QString current;                                ///< "label value"
  QString accept;
  QString reject = "Cancel";
  // Returned unchanged by the dialog expectation, so it is exactly what the procedure receives as
  // the user's reply.
  std::optional<std::vector<bool>> answer;  ///< nullopt: Cancel / Close
  /// The library's values afterwards.
  std::vector<std::pair<Setting, uint8_t>> after;
  /// "%R" stands for the failed job's result text (the first box).
  QStringList events;
  // Expected in this order, both as the boxes the fake UI answers during the run and as the boxes
  // recorded afterwards.
  QStringList boxes;
  // Compared with the value returned by Run. Write failures expect Failed even though the dialog
  // was answered.
  Outcome outcome;
};

// Builds the simulator's JSON by text concatenation, with no validation, so `settings` and
// `refuse` must already be well-formed pieces. Scenario(R"({"kirt": 1})") gives {"library":
// {"firmware_level": "A120"}, "settings": {"kirt": 1}}.
std::string Scenario(const char* settings, const char* level = "A120", const char* refuse = nullptr) {
  std::string s = std::string(R"({"library": {"firmware_level": ")") + level + R"("}, "settings": )" + settings;
  // The faults member is added only when a match text is given. The closing brace is left to the
  // return so that it follows whichever members were written.
  if (refuse) s += std::string(R"(, "faults": {"refuse": [{"match": ")") + refuse + R"("}]})";
  return s + "}";
}

// Shared by every VOLSER row's expected dialog lines.
const QString kVolserText = "Turn on/off legacy flag for VOLSER length";
// Expected when the library starts with jiggle 1. kJiggleOff is expected when it starts with 0, so
// the dialog's text follows the value that was read.
const QStringList kJiggleOn = {
    "Currently Jiggle ERP Setting is Enabled",
    "With this Configuration Enabled the Library will try an ERP when it fails to get a Cartridge"};
const QStringList kJiggleOff = {
    "Currently Jiggle ERP Setting is Disable",
    "With this Configuration Disabled the Library will only use regular ERP when trying to get a Cartridge"};

std::vector<ToggleCase> Cases() {
  // Read-failure rows have no caption and expect the setting untouched. Write-failure rows answer
  // the dialog yet still list the old value under `after`. Rows whose dialog has no options answer
  // with an empty vector, because the accept button is itself the change. The accessor gain,
  // calibration and impact rows use other firmware levels than the default "A120".
  return {
      {"VolserOn", kCmd10CharVolser, Scenario(R"({"volser10": 0})"), "Enable 10-character VOLSER",
       {kVolserText}, {{"Enabled", false}}, "Current value is: OFF", "OK", "Cancel",
       std::vector<bool>{true}, {{&SettingsConfig::volser10, 1}},
       {"Getting VOLSER length legacy flag...Done", "VOLSER length legacy flag was set to ON."}, {},
       Outcome::Completed},
      {"VolserOff", kCmd10CharVolser, Scenario(R"({"volser10": 1})"), "Enable 10-character VOLSER",
       {kVolserText}, {{"Enabled", true}}, "Current value is: ON", "OK", "Cancel",
       std::vector<bool>{false}, {{&SettingsConfig::volser10, 0}},
       {"Getting VOLSER length legacy flag...Done", "VOLSER length legacy flag was set to OFF"}, {},
       Outcome::Completed},
      {"VolserCancel", kCmd10CharVolser, Scenario(R"({"volser10": 0})"), "Enable 10-character VOLSER",
       {kVolserText}, {{"Enabled", false}}, "Current value is: OFF", "OK", "Cancel", std::nullopt,
       {{&SettingsConfig::volser10, 0}},
       {"Getting VOLSER length legacy flag...Done", "VOLSER length legacy flag was not changed."}, {},
       Outcome::Cancelled},
      {"VolserReadFails", kCmd10CharVolser, Scenario(R"({"volser10": 0})", "A120", "msg 0x667"), "", {}, {},
       "", "", "", std::nullopt, {{&SettingsConfig::volser10, 0}}, {"Failed to get legacy flag.%R"}, {"%R"},
       Outcome::Failed},
      {"VolserWriteFails", kCmd10CharVolser, Scenario(R"({"volser10": 0})", "A120", "msg 0x666"),
       "Enable 10-character VOLSER", {kVolserText}, {{"Enabled", false}}, "Current value is: OFF", "OK",
       "Cancel", std::vector<bool>{true}, {{&SettingsConfig::volser10, 0}},
       {"Getting VOLSER length legacy flag...Done", "Failed to set legacy flag.%R",
        "Problem when trying to set VOLSER length legacy flag."},
       {"%R"}, Outcome::Failed},
      {"KirtOff", kCmdEnableKirt, Scenario(R"({"kirt": 1})"), "Enable KIRT", {"Enable/Disable KIRT feature"},
       {{"Enabled", true}}, "Current status is: Enabled", "OK", "Cancel", std::vector<bool>{false},
       {{&SettingsConfig::kirt, 0}}, {"Getting KIRT enable/disable status...Done", "KIRT feature was disabled"},
       {}, Outcome::Completed},
      {"KirtCancel", kCmdEnableKirt, Scenario(R"({"kirt": 0})"), "Enable KIRT", {"Enable/Disable KIRT feature"},
       {{"Enabled", false}}, "Current status is: Disabled", "OK", "Cancel", std::nullopt,
       {{&SettingsConfig::kirt, 0}},
       {"Getting KIRT enable/disable status...Done", "KIRT enable feature was not changed."}, {},
       Outcome::Cancelled},
      {"HdOn", kCmdHdSingleDeepOffset, Scenario(R"({"hd_single_deep_offset": 0})"),
       "Set up HD single deep offset", {"Turn on/off New HD single deep offset"}, {{"Off", false}},
       "Current value is: OFF", "OK", "Cancel", std::vector<bool>{true},
       {{&SettingsConfig::hd_single_deep_offset, 1}},
       {"Getting HD single deep cell flag...Done", "HD single deep cell flag was set to ON."}, {},
       Outcome::Completed},
      {"HdCancel", kCmdHdSingleDeepOffset, Scenario(R"({"hd_single_deep_offset": 1})"),
       "Set up HD single deep offset", {"Turn on/off New HD single deep offset"}, {{"Off", true}},
       "Current value is: ON", "OK", "Cancel", std::nullopt, {{&SettingsConfig::hd_single_deep_offset, 1}},
       {"Getting HD single deep cell flag...Done", "HD single deep cell flag wasn't changed."}, {},
       Outcome::Cancelled},
      // The library's 0 shows a box checked; a checked box writes 0.
      {"InventoryBoth", kCmdInventoryChecksum,
       Scenario(R"({"inventory_checksum": 0, "inventory_autocorrect": 1})"), "Inventory Checksum", {},
       {{"Inventory Checksum", true}, {"Inventory Auto Correct", false}}, "", "OK", "Cancel",
       std::vector<bool>{true, true},
       {{&SettingsConfig::inventory_checksum, 0}, {&SettingsConfig::inventory_autocorrect, 0}},
       {"Getting Inventory checksum settings...Done", "Inventory checksum configuration was changed."}, {},
       Outcome::Completed},
      {"InventoryNeither", kCmdInventoryChecksum,
       Scenario(R"({"inventory_checksum": 0, "inventory_autocorrect": 0})"), "Inventory Checksum", {},
       {{"Inventory Checksum", true}, {"Inventory Auto Correct", true}}, "", "OK", "Cancel",
       std::vector<bool>{false, false},
       {{&SettingsConfig::inventory_checksum, 1}, {&SettingsConfig::inventory_autocorrect, 1}},
       {"Getting Inventory checksum settings...Done", "Inventory checksum configuration was changed."}, {},
       Outcome::Completed},
      {"InventoryCancel", kCmdInventoryChecksum,
       Scenario(R"({"inventory_checksum": 1, "inventory_autocorrect": 1})"), "Inventory Checksum", {},
       {{"Inventory Checksum", false}, {"Inventory Auto Correct", false}}, "", "OK", "Cancel", std::nullopt,
       {{&SettingsConfig::inventory_checksum, 1}, {&SettingsConfig::inventory_autocorrect, 1}},
       {"Getting Inventory checksum settings...Done", "Inventory checksum configuration wasn't changed."}, {},
       Outcome::Cancelled},
      {"InventoryReadFails", kCmdInventoryChecksum,
       Scenario(R"({"inventory_checksum": 1, "inventory_autocorrect": 1})", "A120", "msg 0x662"), "", {}, {}, "",
       "", "", std::nullopt, {{&SettingsConfig::inventory_checksum, 1}},
       {"Failed to get Inventory checksum data.%R"}, {"%R"}, Outcome::Failed},
      {"JiggleDisable", kCmdJiggleErp, Scenario(R"({"jiggle": 1})"), "Jiggle ERP Settings", kJiggleOn, {}, "",
       "Disable Jiggle ERP", "Close", std::vector<bool>{}, {{&SettingsConfig::jiggle, 0}},
       {"Set configuration was changed."}, {}, Outcome::Completed},
      {"JiggleClose", kCmdJiggleErp, Scenario(R"({"jiggle": 0})"), "Jiggle ERP Settings", kJiggleOff, {}, "",
       "Enable Jiggle ERP", "Close", std::nullopt, {{&SettingsConfig::jiggle, 0}}, {}, {}, Outcome::Cancelled},
      {"JiggleReadFails", kCmdJiggleErp, Scenario(R"({"jiggle": 1})", "A120", "msg 0x660"), "", {}, {}, "", "",
       "", std::nullopt, {{&SettingsConfig::jiggle, 1}}, {"Problem when trying to get Jiggle configuration."},
       {"%R"}, Outcome::Failed},
      {"JiggleWriteFails", kCmdJiggleErp, Scenario(R"({"jiggle": 0})", "A120", "msg 0x65A"),
       "Jiggle ERP Settings", kJiggleOff, {}, "", "Enable Jiggle ERP", "Close", std::vector<bool>{},
       {{&SettingsConfig::jiggle, 0}}, {"Problem when trying to set Jiggle configuration."}, {"%R"},
       Outcome::Failed},
      {"SerialLengthTo5", kCmdLibrarySerialLength, Scenario(R"({"serial_number_length": 7})"),
       "Library Serial Number Length", {}, {{"5 characters", false}, {"7 characters", true}}, "", "Submit",
       "Cancel", std::vector<bool>{true, false}, {{&SettingsConfig::serial_number_length, 5}},
       {"Library Serial Number Length has been modified. "}, {}, Outcome::Completed},
      {"SerialLengthCancel", kCmdLibrarySerialLength, Scenario(R"({"serial_number_length": 5})"),
       "Library Serial Number Length", {}, {{"5 characters", true}, {"7 characters", false}}, "", "Submit",
       "Cancel", std::nullopt, {{&SettingsConfig::serial_number_length, 5}},
       {"Command  <Update Library Serial Number Length>  was cancelled."}, {}, Outcome::Cancelled},
      {"SerialLengthReadFails", kCmdLibrarySerialLength,
       Scenario(R"({"serial_number_length": 7})", "A120", "msg 0x576"), "", {}, {}, "", "", "", std::nullopt,
       {{&SettingsConfig::serial_number_length, 7}}, {"Failed to retrieve library serial number length. %R"},
       {"%R"}, Outcome::Failed},
      {"GainNew", kCmdAccessorGain, Scenario(R"({"accessor_gain": 0})", "7500"), "Accessor Gain Setting",
       {"The library is currently using the default gain setting."}, {}, "", "Enable New Accessor Gain Setting",
       "Cancel", std::vector<bool>{}, {{&SettingsConfig::accessor_gain, 1}},
       {"Command  <Set Accessor Gain Setting>  was completed."}, {}, Outcome::Completed},
      {"GainCancel", kCmdAccessorGain, Scenario(R"({"accessor_gain": 1})", "7500"), "Accessor Gain Setting",
       {"The library is currently using the new gain setting."}, {}, "", "Enable Default Accessor Gain Setting",
       "Cancel", std::nullopt, {{&SettingsConfig::accessor_gain, 1}},
       {"Command  <Set Accessor Gain Setting>  was cancelled."}, {"Procedure cancelled by user."},
       Outcome::Cancelled},
      {"GainReadFails", kCmdAccessorGain, Scenario(R"({"accessor_gain": 0})", "7500", "msg 0x651"), "", {}, {},
       "", "", "", std::nullopt, {{&SettingsConfig::accessor_gain, 0}}, {"Failed to get accessor gain setting.%R"},
       {"%R", "Failed to get accessor gain setting. Contact support."}, Outcome::Failed},
      {"GainWriteFails", kCmdAccessorGain, Scenario(R"({"accessor_gain": 0})", "7500", "msg 0x650"),
       "Accessor Gain Setting", {"The library is currently using the default gain setting."}, {}, "",
       "Enable New Accessor Gain Setting", "Cancel", std::vector<bool>{}, {{&SettingsConfig::accessor_gain, 0}},
       {"Failed to set accessor gain setting.%R", "Command  <Set Accessor Gain Setting>  was Failed."},
       {"%R", "Failed to set accessor gain setting. Contact support."}, Outcome::Failed},
      {"CalibDisable", kCmdSetCalibOffsetMode, Scenario(R"({"calib_offset_mode": 1})", "8420"),
       "Set Calibration/Offset Mode", {"This Bit is Enabled", "To Disable this method select the button below"},
       {}, "", "Disable", "Cancel", std::vector<bool>{}, {{&SettingsConfig::calib_offset_mode, 0}},
       {"Command  <Set Calibration/Offset Mode>  was completed."}, {}, Outcome::Completed},
      {"CalibReadFails", kCmdSetCalibOffsetMode, Scenario(R"({"calib_offset_mode": 1})", "8420", "msg 0x75D"),
       "", {}, {}, "", "", "", std::nullopt, {{&SettingsConfig::calib_offset_mode, 1}},
       {"Failed to get calibration/offset mode.%R"},
       {"%R", "Failed to get calibration offset mode. Contact support."}, Outcome::Failed},
      {"ImpactEnable", kCmdSetImpactDetection, Scenario(R"({"nma_detection": 0})", "8420"),
       "Set Impact Detection Method", {"The Bit is NOT Enabled", "To Enable this method select the button below"},
       {}, "", "Enable", "Cancel", std::vector<bool>{}, {{&SettingsConfig::nma_detection, 1}},
       {"Command  <Set NMA Detection Method>  was completed."}, {}, Outcome::Completed},
      {"ImpactCancel", kCmdSetImpactDetection, Scenario(R"({"nma_detection": 1})", "8420"),
       "Set Impact Detection Method", {"The Bit is Enabled", "To disable this method select the button below"},
       {}, "", "Disable", "Cancel", std::nullopt, {{&SettingsConfig::nma_detection, 1}},
       {"Command  <Set NMA Detection Method>  was cancelled."}, {"Procedure cancelled by user."},
       Outcome::Cancelled},
  };
}

// Each ToggleCase becomes its own test instance through GetParam. The connection, fake UI and
// simulator server come from WorkflowTest.
class SettingToggleTest : public WorkflowTest, public ::testing::WithParamInterface<ToggleCase> {};

// The order is fixed: the dialog and box expectations are registered before Run, because the
// procedure raises them while it runs. Only after the run are the event log, the recorded boxes
// and the library's stored values checked.
TEST_P(SettingToggleTest, ReadShowWriteReport) {
  const ToggleCase& c = GetParam();
  Connect(c.scenario);
  // Rows with no caption register nothing. If such a procedure asked anyway, there would be no
  // prepared answer for it.
  if (!c.caption.isEmpty()) {
    ui.ExpectDialog<SettingDialogRequest>([&c](const SettingDialogRequest& r) {
      EXPECT_EQ(r.caption, c.caption);
      EXPECT_EQ(r.lines, c.lines);
      std::vector<std::pair<QString, bool>> options;
      // Only the label and checked state are compared. The option's other text is left to the
      // dialog tests below.
      for (const auto& o : r.options) options.emplace_back(o.label, o.checked);
      EXPECT_EQ(options, c.options);
      EXPECT_EQ(r.currentLabel.isEmpty() ? QString() : r.currentLabel.trimmed() + " " + r.currentValue, c.current);
      EXPECT_EQ(r.acceptText, c.accept);
      EXPECT_EQ(r.rejectText, c.reject);
      // The procedure takes this as the dialog's result, so nullopt plays Cancel or Close and a
      // vector plays accept with those boxes.
      return c.answer;
    });
  }
  // A refused message fails its job with "Ack is not returned.".
  QStringList boxes = c.boxes;
  boxes.replaceInStrings("%R", QString::fromStdString(FormatResultCode(tov::kDebNoAck)));
  for (const QString& box : boxes) ui.ExpectBox(box);
  EXPECT_EQ(Run(c.command), c.outcome);

  QStringList events = c.events;
  events.replaceInStrings("%R", ResultLine(tov::kDebNoAck));
  // Whole lists are compared, so an extra, missing or reordered line fails the row.
  EXPECT_EQ(NewEvents(), events);
  EXPECT_EQ(NewBoxes(), boxes);
  // Reads the simulator's stored configuration after the run. This proves that Cancel and failed
  // writes left the value alone, and that accepted changes reached the library.
  server.Inspect([&](q470sim::Library& lib) {
    // Each entry is a pointer to a uint8_t member of SettingsConfig, applied with .* to the
    // library's current settings.
    for (const auto& [setting, value] : c.after) EXPECT_EQ(lib.config().settings.*setting, value);
  });
}

// Each instance is named after its row, e.g.
// Toggles/SettingToggleTest.ReadShowWriteReport/VolserOn. GoogleTest requires these names to be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Toggles, SettingToggleTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses the default scenario and closes the port, so the failure comes from the port rather than
// from a refused message.
TEST_F(WorkflowTest, JiggleWithThePortClosedSaysSoAndShowsNoDialog) {
  Connect();
  doc->ClosePort();
  // Counts taken before the run let mid() and the size check look only at what this command added.
  const qsizetype events = doc->Events().History().size();
  const size_t boxes = ui.boxes.size();
  EXPECT_EQ(Run(kCmdJiggleErp), Outcome::Failed);
  EXPECT_EQ(doc->Events().History().mid(events), QStringList{"Problem when trying to get Jiggle configuration."});
  // ASSERT stops the test here so that back() is never read from a list that gained no box.
  ASSERT_EQ(ui.boxes.size(), boxes + 1);
  EXPECT_EQ(ui.boxes.back().text, QString::fromStdString(FormatResultCode(tov::kPortNotOpen)));
  // The read fails before any dialog would be built, so none may be recorded.
  EXPECT_TRUE(ui.dialogs.empty());
}

// --- the dialog ---------------------------------------------------------------------

TEST(SettingDialog, ChecksChoicesAndButtons) {
  // Three requests cover the dialog's layouts: a checkbox with a second label, an exclusive
  // choice, and buttons only with no options.
  SettingDialogRequest r;
  r.caption = "Set up HD single deep offset";
  r.lines = {"Turn on/off New HD single deep offset"};
  r.options = {{"Off", "On", false}};
  r.currentLabel = "Current value is: ";
  r.currentValue = "OFF";
  {
    CMurPxDlgSetting d(r, nullptr);
    EXPECT_EQ(d.windowTitle(), r.caption);
    // The dialog adds an "&" before the label, so Qt gives the box a keyboard accelerator on its
    // first letter.
    EXPECT_EQ(d.Option(0)->text(), "&Off");
    d.Option(0)->setChecked(true);
    EXPECT_EQ(d.Option(0)->text(), "&On") << "the box says what the setting will be";
    // Result gives one bool per option, in order, read from the boxes' checked state.
    EXPECT_EQ(d.Result(), std::vector<bool>{true});
    EXPECT_TRUE(d.AcceptButton()->isDefault());
  }
  // A choice must be made before Submit; the buttons' letters differ from the options'.
  SettingDialogRequest choice;
  choice.caption = "Library Serial Number Length";
  choice.options = {{"5 characters", {}, false}, {"7 characters", {}, false}};
  choice.exclusive = true;
  choice.acceptText = "Submit";
  {
    CMurPxDlgSetting d(choice, nullptr);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(d.Option(0)));
    EXPECT_FALSE(d.AcceptButton()->isEnabled());
    d.Option(1)->setChecked(true);
    EXPECT_TRUE(d.AcceptButton()->isEnabled());
    EXPECT_EQ(d.Result(), (std::vector<bool>{false, true}));
    EXPECT_EQ(d.Option(0)->text(), "&5 characters");
    EXPECT_EQ(d.AcceptButton()->text(), "&Submit");
  }
  // Where the button is the change, Enter only closes.
  SettingDialogRequest flip;
  flip.caption = "Jiggle ERP Settings";
  flip.lines = {"Currently Jiggle ERP Setting is Enabled"};
  flip.acceptText = "Disable Jiggle ERP";
  flip.rejectText = "Close";
  {
    CMurPxDlgSetting d(flip, nullptr);
    EXPECT_TRUE(d.RejectButton()->isDefault());
    EXPECT_FALSE(d.AcceptButton()->isDefault());
    EXPECT_EQ(d.RejectButton()->text(), "Close");
  }
}

}  // namespace
