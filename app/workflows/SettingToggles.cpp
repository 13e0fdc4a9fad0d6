// The library setting procedures of the "Commands" menu ("Enable
// 10-character VOLSER", "Enable KIRT", "Use new HD single deep offset",
// "Inventory Checksum", "Jiggle ERP Settings", "Library Serial Number
// Length", "Accessor Gain Setting", "Set Calibration/Offset Mode", "Set
// Impact Detection Method"). Each one reads its setting with a job, shows
// the current state in a dialog and, when the engineer accepts, writes the
// new value with the matching job. They differ only in their row below: the
// settings and jobs, how the dialog shows a value and what it writes, and
// the texts of every outcome.
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_Settings.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

using tovreq::LibrarySetting;

/// How the dialog shows the value and what accepting it writes.
enum class Look {
  // Checked and Written treat a Check box's value as an index into the values read, so it must be
  // below the row's settingCount.
  Check,   ///< a check box per setting; writes 1 checked, 0 not (inverted: the other way)
  // Matched against the first value read only, so a Choice row has a single setting; the dialog
  // makes its boxes exclusive.
  Choice,  ///< one of the boxes' values
  // Chosen from the first value read alone: non-zero shows setLines and setButton, zero shows
  // clearLines and clearButton, and accepting writes the opposite (0 or 1).
  Flip,    ///< the texts of the current state and a button that writes its opposite
};

// One option of a Check or Choice dialog; a null checkedLabel reaches the dialog as an empty text.
struct Box {
  const char* label;
  const char* checkedLabel = nullptr;
  int value = 0;  ///< Check: the index of its setting; Choice: the value written
};

// Everything one command's procedure needs. RunSettingToggle finds the row by command and reads
// only the fields its look uses, so the rest stay at their defaults.
struct ToggleRow {
  int command;
  std::array<LibrarySetting, 2> settings;
  // How many entries of settings are read and written (1 or 2 here); the jobs get only these, and
  // the values they return are indexed by the same positions.
  size_t settingCount;
  // Held by reference, so the job rows named here must live as long as the static table that holds
  // them.
  const TaskJobRow& read;
  const TaskJobRow& write;
  Look look;
  const char* caption;
  // Check and Choice.
  std::array<Box, 2> boxes{};
  size_t boxCount = 0;
  // Turns both directions round for Check: a box shows checked when its value reads 0, and writes
  // 0 when left checked.
  bool inverted = false;
  const char* description = nullptr;
  // When set, the dialog shows currentOn if the first value read is non-zero and currentOff
  // otherwise.
  const char* currentLabel = nullptr;
  const char* currentOn = nullptr;
  const char* currentOff = nullptr;
  // Flip rows replace the accept text with setButton or clearButton; rejectText still applies, as
  // Jiggle's "Close" shows.
  const char* acceptText = "OK";
  const char* rejectText = "Cancel";
  // Flip: the dialog while the setting is non-zero, and while it is zero.
  std::array<const char*, 2> setLines{};
  const char* setButton = nullptr;
  std::array<const char*, 2> clearLines{};
  const char* clearButton = nullptr;
  // The outcomes (nullptr: nothing).
  const char* readDone = nullptr;
  const char* readFailedLine = nullptr;
  const char* readFailedBox = nullptr;
  // On a cancel the box comes before the line, and on a failed write writeFailedBox also comes
  // before writeFailedLine.
  const char* cancelledBox = nullptr;
  const char* cancelledLine = nullptr;
  const char* writtenOn = nullptr;   ///< after a write of a non-zero value (or any value)
  const char* writtenOff = nullptr;  ///< after a write of zero (nullptr: writtenOn)
  const char* writeFailedBox = nullptr;
  const char* writeFailedLine = nullptr;
};

// Shared by the three Flip rows that confirm a cancel with a box.
constexpr char kCancelledByUser[] = "Procedure cancelled by user.";

// Built on the first call and returned by reference, so the pointers ToggleOf hands out stay
// valid. Each row's designated initializers must follow ToggleRow's field order, or the table does
// not compile.
const std::vector<ToggleRow>& Toggles() {
  static const std::vector<ToggleRow> rows = {
      {.command = kCmd10CharVolser,
       .settings = {LibrarySetting::VolserFlag10},
       .settingCount = 1,
       .read = jobrow::kGet10VolserFlag,
       .write = jobrow::kSet10VolserFlag,
       .look = Look::Check,
       .caption = "Enable 10-character VOLSER",
       .boxes = {Box{"Enabled"}},
       .boxCount = 1,
       .description = "Turn on/off legacy flag for VOLSER length",
       .currentLabel = "Current value is:",
       .currentOn = "ON",
       .currentOff = "OFF",
       .readDone = "Getting VOLSER length legacy flag...Done",
       .cancelledLine = "VOLSER length legacy flag was not changed.",
       .writtenOn = "VOLSER length legacy flag was set to ON.",
       .writtenOff = "VOLSER length legacy flag was set to OFF",
       .writeFailedLine = "Problem when trying to set VOLSER length legacy flag."},
      {.command = kCmdEnableKirt,
       .settings = {LibrarySetting::KIRTstatus},
       .settingCount = 1,
       .read = jobrow::kGetKIRTstatus,
       .write = jobrow::kSetKIRTstatus,
       .look = Look::Check,
       .caption = "Enable KIRT",
       .boxes = {Box{"Enabled"}},
       .boxCount = 1,
       .description = "Enable/Disable KIRT feature",
       .currentLabel = "Current status is:",
       .currentOn = "Enabled",
       .currentOff = "Disabled",
       .readDone = "Getting KIRT enable/disable status...Done",
       .cancelledLine = "KIRT enable feature was not changed.",
       .writtenOn = "KIRT feature was enabled.",
       .writtenOff = "KIRT feature was disabled",
       .writeFailedLine = "Problem when trying to enable/disabe KIRT feature."},
      {.command = kCmdHdSingleDeepOffset,
       .settings = {LibrarySetting::HDSingleDeepOffset},
       .settingCount = 1,
       .read = jobrow::kGetHDSingleDeepOffset,
       .write = jobrow::kSetHDSingleDeepOffset,
       .look = Look::Check,
       .caption = "Set up HD single deep offset",
       // The box says what the setting is now: "Off" until it is checked.
       .boxes = {Box{"Off", "On"}},
       .boxCount = 1,
       .description = "Turn on/off New HD single deep offset",
       .currentLabel = "Current value is: ",
       .currentOn = "ON",
       .currentOff = "OFF",
       .readDone = "Getting HD single deep cell flag...Done",
       .cancelledLine = "HD single deep cell flag wasn't changed.",
       .writtenOn = "HD single deep cell flag was set to ON.",
       .writtenOff = "HD single deep cell flag was set to OFF",
       .writeFailedLine = "Problem when trying to set HD single deep cell flag."},
      {.command = kCmdInventoryChecksum,
       // Read and written in this order: autocorrect, then checksum.
       .settings = {LibrarySetting::InventoryAutocorrect, LibrarySetting::InventoryChecksum},
       .settingCount = 2,
       .read = jobrow::kGetInventoryChecksum,
       .write = jobrow::kSetInventoryChecksum,
       .look = Look::Check,
       .caption = "Inventory Checksum",
       .boxes = {Box{"Inventory Checksum", nullptr, 1}, Box{"Inventory Auto Correct", nullptr, 0}},
       .boxCount = 2,
       // The library's 0 means on.
       .inverted = true,
       .readDone = "Getting Inventory checksum settings...Done",
       .cancelledLine = "Inventory checksum configuration wasn't changed.",
       .writtenOn = "Inventory checksum configuration was changed.",
       .writeFailedLine = "Problem when trying to set Inventory checksum configuration."},
      {.command = kCmdJiggleErp,
       .settings = {LibrarySetting::JiggleSetting},
       .settingCount = 1,
       .read = jobrow::kGetJiggleERPSettings,
       .write = jobrow::kSetJiggleERPSettings,
       .look = Look::Flip,
       .caption = "Jiggle ERP Settings",
       .rejectText = "Close",
       .setLines = {"Currently Jiggle ERP Setting is Enabled",
                    "With this Configuration Enabled the Library will try an ERP when it fails to get "
                    "a Cartridge"},
       .setButton = "Disable Jiggle ERP",
       .clearLines = {"Currently Jiggle ERP Setting is Disable",
                      "With this Configuration Disabled the Library will only use regular ERP when "
                      "trying to get a Cartridge"},
       .clearButton = "Enable Jiggle ERP",
       .readFailedLine = "Problem when trying to get Jiggle configuration.",
       .writtenOn = "Set configuration was changed.",
       .writeFailedLine = "Problem when trying to set Jiggle configuration."},
      {.command = kCmdLibrarySerialLength,
       .settings = {LibrarySetting::SerialNumberLength},
       .settingCount = 1,
       .read = jobrow::kGetLibrarySerialNumberLength,
       .write = jobrow::kSetLibrarySerialNumberLength,
       .look = Look::Choice,
       .caption = "Library Serial Number Length",
       .boxes = {Box{"5 characters", nullptr, 5}, Box{"7 characters", nullptr, 7}},
       .boxCount = 2,
       .acceptText = "Submit",
       .cancelledLine = "Command  <Update Library Serial Number Length>  was cancelled.",
       .writtenOn = "Library Serial Number Length has been modified. "},
      {.command = kCmdAccessorGain,
       .settings = {LibrarySetting::AccessorGainSetting},
       .settingCount = 1,
       .read = jobrow::kGetAccessorGainSetting,
       .write = jobrow::kSetAccessorGainSetting,
       .look = Look::Flip,
       .caption = "Accessor Gain Setting",
       .setLines = {"The library is currently using the new gain setting."},
       .setButton = "Enable Default Accessor Gain Setting",
       .clearLines = {"The library is currently using the default gain setting."},
       .clearButton = "Enable New Accessor Gain Setting",
       .readFailedBox = "Failed to get accessor gain setting. Contact support.",
       .cancelledBox = kCancelledByUser,
       .cancelledLine = "Command  <Set Accessor Gain Setting>  was cancelled.",
       .writtenOn = "Command  <Set Accessor Gain Setting>  was completed.",
       .writeFailedBox = "Failed to set accessor gain setting. Contact support.",
       .writeFailedLine = "Command  <Set Accessor Gain Setting>  was Failed."},
      {.command = kCmdSetCalibOffsetMode,
       .settings = {LibrarySetting::CalibOffsetMode},
       .settingCount = 1,
       .read = jobrow::kGetCalibOffsetMode,
       .write = jobrow::kSetCalibOffsetMode,
       .look = Look::Flip,
       .caption = "Set Calibration/Offset Mode",
       .setLines = {"This Bit is Enabled", "To Disable this method select the button below"},
       .setButton = "Disable",
       .clearLines = {"This Bit is NOT Enabled", "To Enable this method select the button below"},
       .clearButton = "Enable",
       .readFailedBox = "Failed to get calibration offset mode. Contact support.",
       .cancelledBox = kCancelledByUser,
       .cancelledLine = "Command  <Set Calibration/Offset Mode>  was cancelled.",
       .writtenOn = "Command  <Set Calibration/Offset Mode>  was completed.",
       .writeFailedBox = "Failed to set calibration offset mode. Contact support.",
       .writeFailedLine = "Command  <Set Calibration/Offset Mode>  was Failed."},
      {.command = kCmdSetImpactDetection,
       .settings = {LibrarySetting::NMADetectionMethod},
       .settingCount = 1,
       .read = jobrow::kGetNMADetectionMethod,
       .write = jobrow::kSetNMADetectionMethod,
       .look = Look::Flip,
       .caption = "Set Impact Detection Method",
       .setLines = {"The Bit is Enabled", "To disable this method select the button below"},
       .setButton = "Disable",
       .clearLines = {"The Bit is NOT Enabled", "To Enable this method select the button below"},
       .clearButton = "Enable",
       .readFailedBox = "Failed to get NMA detection method. Contact support.",
       .cancelledBox = kCancelledByUser,
       .cancelledLine = "Command  <Set NMA Detection Method>  was cancelled.",
       .writtenOn = "Command  <Set NMA Detection Method>  was completed.",
       .writeFailedBox = "Failed to set NMA detection method. Contact support.",
       .writeFailedLine = "Command  <Set NMA Detection Method>  was Failed."},
  };
  return rows;
}

// A linear search over the table; a command with no row gives nullptr.
const ToggleRow* ToggleOf(int command) {
  for (const ToggleRow& r : Toggles()) {
    if (r.command == command) return &r;
  }
  return nullptr;
}

// The row texts are turned into QStrings as Latin-1.
QString Latin(const char* text) { return QString::fromLatin1(text); }

/// Runs a settings job; its failure line (if its row has one) follows a failure.
TovResult RunSettingsJob(CMurPxWorkflowContext& ctx, CMurPxJob_LibrarySettings& job) {
  const TovResult r = ctx.RunJob(job);
  // The row's failureLine is read as a string, empty for none; only a non-empty one has FinishJob
  // add it after the job's result.
  if (*job.Row().failureLine != '\0') FinishJob(ctx.Doc(), r, Latin(job.Row().failureLine));
  return r;
}

/// Whether a Check box shows as checked for the values read.
bool Checked(const ToggleRow& row, const Box& box, const std::vector<uint8_t>& values) {
  // For example, Inventory Checksum's "Inventory Checksum" box has value 1 and reads values[1];
  // since that row is inverted, a read 0 shows it checked.
  const uint8_t v = values[static_cast<size_t>(box.value)];
  return row.inverted ? v == 0 : v != 0;
}

SettingDialogRequest DialogFor(const ToggleRow& row, const std::vector<uint8_t>& values) {
  SettingDialogRequest d;
  d.caption = Latin(row.caption);
  d.acceptText = Latin(row.acceptText);
  d.rejectText = Latin(row.rejectText);
  // Only the first setting decides the current text and the Flip state; for Inventory Checksum
  // that is the autocorrect value.
  const bool set = values[0] != 0;
  switch (row.look) {
    case Look::Check:
    case Look::Choice:
      if (row.description) d.lines << Latin(row.description);
      for (size_t i = 0; i < row.boxCount; ++i) {
        const Box& b = row.boxes[i];
        // For Choice, a read 7 checks "7 characters"; a value that matches no box leaves every box
        // unchecked.
        const bool checked = row.look == Look::Check ? Checked(row, b, values) : values[0] == b.value;
        d.options.push_back({Latin(b.label), b.checkedLabel ? Latin(b.checkedLabel) : QString(), checked});
      }
      d.exclusive = row.look == Look::Choice;
      if (row.currentLabel) {
        d.currentLabel = Latin(row.currentLabel);
        d.currentValue = Latin(set ? row.currentOn : row.currentOff);
      }
      break;
    case Look::Flip:
      // The two lines of the state just read; null entries are skipped.
      for (const char* line : set ? row.setLines : row.clearLines) {
        if (line) d.lines << Latin(line);
      }
      // The button's text names the change that accepting makes, so it depends on the state read.
      d.acceptText = Latin(set ? row.setButton : row.clearButton);
      break;
  }
  return d;
}

/// The values the accepted dialog writes, one per setting.
std::vector<uint8_t> Written(const ToggleRow& row, const std::vector<uint8_t>& read,
                             const std::vector<bool>& states) {
  // Starts from the values read, so any setting no box covers is written back unchanged.
  std::vector<uint8_t> out = read;
  switch (row.look) {
    case Look::Check:
      // Bounded by both boxCount and the states returned, so missing states keep their read
      // values. Inverted example: a checked box gives true != true, so it writes 0.
      for (size_t i = 0; i < row.boxCount && i < states.size(); ++i) {
        out[static_cast<size_t>(row.boxes[i].value)] = states[i] != row.inverted ? 1 : 0;
      }
      break;
    case Look::Choice:
      for (size_t i = 0; i < row.boxCount && i < states.size(); ++i) {
        // Each checked box overwrites the value, so the last checked one wins; with none checked
        // the read value is written back.
        if (states[i]) out[0] = static_cast<uint8_t>(row.boxes[i].value);
      }
      break;
    // For example, a read 3 writes 0 and a read 0 writes 1.
    case Look::Flip: out[0] = read[0] != 0 ? 0 : 1; break;
  }
  return out;
}

// A null text adds nothing, so each row picks which outcomes have a line or a box.
void Say(CMurPxWorkflowContext& ctx, const char* line) {
  if (line) ctx.AddMessage(Latin(line));
}
// A box shows only when the row has a text for it; the icon comes from the caller.
void Tell(CMurPxWorkflowContext& ctx, const char* box, uint32_t icon) {
  if (box) ctx.Box(Latin(box), plat::kMbOk | icon);
}

}  // namespace

// Reads the row's settings, asks the engineer, then writes. A command with no row ends Cancelled
// before any job runs.
Outcome RunSettingToggle(CMurPxWorkflowContext& ctx) {
  const ToggleRow* row = ToggleOf(ctx.CommandId());
  if (row == nullptr) return Outcome::Cancelled;
  // Only the first settingCount settings go to the jobs, so a one-setting row sends no unused
  // second entry.
  const std::vector<LibrarySetting> settings(row->settings.begin(),
                                             row->settings.begin() + static_cast<ptrdiff_t>(row->settingCount));

  // Read. With the port closed the job says so and nothing is shown.
  CMurPxJob_LibrarySettings read(ctx.Doc(), row->read, settings);
  const TovResult r = RunSettingsJob(ctx, read);
  // A cancelled job returns Cancelled and adds none of the row's texts.
  if (r == kJobCanceled) return Outcome::Cancelled;
  if (r != 0) {
    Say(ctx, row->readFailedLine);
    Tell(ctx, row->readFailedBox, plat::kMbIconWarning);
    return Outcome::Failed;
  }
  Say(ctx, row->readDone);

  // Show.
  const std::optional<std::vector<bool>> states = ctx.Ask(DialogFor(*row, read.Values()));
  if (!states) {
    Tell(ctx, row->cancelledBox, plat::kMbIconInformation);
    Say(ctx, row->cancelledLine);
    return Outcome::Cancelled;
  }

  // Write.
  const std::vector<uint8_t> values = Written(*row, read.Values(), *states);
  // The write job gets the same settings in the same order as the read, with one value for each.
  CMurPxJob_LibrarySettings write(ctx.Doc(), row->write, settings, values);
  const TovResult w = RunSettingsJob(ctx, write);
  // As with the read, a cancelled write ends Cancelled with no row texts.
  if (w == kJobCanceled) return Outcome::Cancelled;
  if (w != 0) {
    Tell(ctx, row->writeFailedBox, plat::kMbIconWarning);
    Say(ctx, row->writeFailedLine);
    return Outcome::Failed;
  }
  // writtenOff is used only when the first value written is 0 and the row has one. KIRT writing 0
  // adds "KIRT feature was disabled", while Inventory Checksum, which has none, always adds
  // writtenOn.
  Say(ctx, values[0] == 0 && row->writtenOff ? row->writtenOff : row->writtenOn);
  return Outcome::Completed;
}
