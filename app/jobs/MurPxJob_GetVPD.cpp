/*
 * Builds the library VPD report. Prepare sizes VpdReportData from the library configuration, with
 * one entry per frame, service bay, active node and installed drive, all unread. BuildTask and
 * ProcessOutput then walk the eight read steps of Step in order, one request per item: item_ is
 * the cursor within a step and done_ counts items over all steps. Each answer is parsed into its
 * slot in data_. The last step turns data_ into text through VpdReportText and ReportWriter and
 * writes it to the report file. An item whose request fails stays nullopt and prints as failed.
 */
#include "app/jobs/MurPxJob_GetVPD.h"
#include "app/MurPxPaths.h"
#include "framework/TovLogFile.h"

#include <cstdarg>
#include <cstdio>

#include "PelixVersion.h"
#include "app/MurPxCfgSysData.h"
#include "framework/TovLogFile.h"

namespace {

// Steps in the order GetStep runs them; the value is the step index, so GetStepCount's 9 must
// equal kWrite + 1. The four drive steps must stay consecutive for the table lookup in BuildTask.
enum Step : int {
  kFrames = 0,
  kServiceBays,
  kNodeVersions,
  kNodeCards,
  kDriveStrings,
  kDriveTypes,
  kDriveSerials,
  kDriveDcc,
  kWrite,
};

constexpr char kBuildDate[] = "Aug 10 2015";
// The frame and bay texts start with a space because FrameLine appends them right after the label;
// the node and drive texts go through Field, which pads the label instead.
constexpr char kFrameFailed[] = " Failed to retrieve frame VPD data!";
constexpr char kBayFailed[] = " Failed to retrieve service bay VPD data!";
constexpr char kNodeFailed[] = "Failed to retrieve Node Card VPD.";
constexpr char kDriveFailed[] = "Failed to retrieve Drive VPD.";

/// printf into the report; every line ends in CR LF on disk.
class ReportWriter {
 public:
  // Formats into a 512-byte buffer, so a line longer than 511 characters is cut; each line then
  // gets CR LF appended.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    text_.append(buf);
    text_.append("\r\n");
  }
  void Blank() { text_.append("\r\n"); }
  /// "%-30s%s".
  void Field(const char* label, const std::string& value) { Line("%-30s%s", label, value.c_str()); }
  QByteArray Text() const { return text_; }

 private:
  QByteArray text_;
};

// Prints machine type, model and serial in fixed widths after a 30-column label. When the read
// failed it prints the label followed directly by the failure text, e.g. "Frame  2: Failed to
// retrieve frame VPD data!".
void FrameLine(ReportWriter& w, const char* label, const std::optional<tovreq::FrameVpd>& vpd,
               const char* failed) {
  if (!vpd) {
    w.Line("%s%s", label, failed);
    return;
  }
  w.Line("%-30s%4s %3s %7s", label, vpd->machineType.c_str(), vpd->model.c_str(), vpd->serial.c_str());
}

// Bay index 0 becomes the label "Service Bay  A:" and 1 becomes "Service Bay  B:"; an index the
// data has no slot for prints nothing.
void BayLine(ReportWriter& w, const VpdReportData& d, size_t bay) {
  if (bay >= d.serviceBays.size()) return;
  char label[32];
  std::snprintf(label, sizeof label, "Service Bay %2c:", static_cast<char>('A' + bay));
  FrameLine(w, label, d.serviceBays[bay], kBayFailed);
}

/// The host attachment as the library codes it.
std::string HostAttachment(uint8_t code) {
  // Code 1 prints HVD, 2 prints FC and any other value prints LVD.
  switch (code) {
    case 1: return "HVD";
    case 2: return "FC";
    default: return "LVD";
  }
}

}  // namespace

// Lays out the header, the frame count, bay A, the frames from 1, bay B, the eight counts, then
// each node and each drive in data order, with a blank line after each block.
QByteArray VpdReportText(const VpdReportData& d) {
  ReportWriter w;
  w.Line("%s, Build Date: %s", kPelixVersionLine, kBuildDate);
  w.Blank();
  w.Line("%-30s%d", "Frames Installed:", static_cast<int>(d.frames.size()));
  BayLine(w, d, 0);
  for (size_t f = 0; f < d.frames.size(); ++f) {
    char label[32];
    std::snprintf(label, sizeof label, "Frame %2d:", static_cast<int>(f + 1));
    FrameLine(w, label, d.frames[f], kFrameFailed);
  }
  BayLine(w, d, 1);
  w.Blank();

  // The labels index counts in the same order Prepare fills it; both have eight entries.
  static const char* const kCountLabels[8] = {"numDriveFrames:", "numDrives:",       "numSTEs:",
                                              "numIEEs:",        "numMTEs:",         "numLogLibs:",
                                              "numInstalledDTEs:", "numInstalledCPs:"};
  for (size_t i = 0; i < d.counts.size(); ++i) w.Line("%-30s%d", kCountLabels[i], d.counts[i]);
  w.Blank();

  static const char* const kCardLabels[4] = {"Card Identifier", "Card PartNumber", "Card SerialNumber",
                                             "Card CSPCount"};
  for (const VpdReportData::Node& n : d.nodes) {
    w.Field("Node Card:", NodeFileName(n.id));
    w.Field("Card Code Version:", n.version.value_or(kNodeFailed));
    for (size_t i = 0; i < 4; ++i) {
      // A failed card read prints the failure text on all four lines; a card read that returned
      // fewer than four texts prints the missing ones empty.
      std::string value = kNodeFailed;
      if (n.card) value = i < n.card->size() ? (*n.card)[i] : std::string();
      w.Field(kCardLabels[i], value);
    }
    w.Blank();
  }

  w.Line("%-30s%d", "Drive Installed:", static_cast<int>(d.drives.size()));
  for (const VpdReportData::Drive& dr : d.drives) {
    w.Line("%-30s(F%d, R%d)", "Location:", dr.frame, dr.position);
    w.Field("Inquiry String:", dr.string ? dr.string->inquiry : kDriveFailed);
    w.Field("Drive Code Version:", dr.string ? dr.string->code : kDriveFailed);
    w.Field("Host Attachment Type:", dr.type ? HostAttachment(dr.type->host) : kDriveFailed);
    // Sled code 1 prints Canister and any other value Tray.
    w.Field("Sled Type:", dr.type ? (dr.type->sled == 1 ? "Canister" : "Tray") : kDriveFailed);
    w.Field("Drive Serial Number:", dr.serial.value_or(kDriveFailed));
    // An empty DCC answer prints N/A, which keeps it apart from a failed read.
    w.Field("DCC Code Version:", dr.dcc ? (dr.dcc->empty() ? "N/A" : *dr.dcc) : kDriveFailed);
    w.Blank();
  }
  return w.Text();
}

CMurPxJob_GetVPD::CMurPxJob_GetVPD(CMurPxJobHost& host, QString prefix)
    : CMurPxJob(host), prefix_(std::move(prefix)) {}

QString CMurPxJob_GetVPD::ReportFileName(const QString& prefix) { return prefix + QStringLiteral(" VPD Data.txt"); }

TovResult CMurPxJob_GetVPD::Prepare() {
  const CMurPxCfgSysData& cfg = Doc().Config();
  // Resetting data_ makes a rerun start with every item unread.
  data_ = VpdReportData{};
  data_.frames.resize(cfg.numDriveFrames);
  // The byte after the device counts is the library's number of service bays.
  data_.serviceBays.resize(std::min<size_t>(cfg.extraDeviceByte, cfg.serviceBays.size()));
  data_.counts = {cfg.numDriveFrames, cfg.numDrives,  cfg.numSTEs,          cfg.numIEEs,
                  cfg.numMTEs,        cfg.numLogLibs, cfg.numInstalledDTEs, cfg.numInstalledCPs};
  for (uint8_t n : cfg.activeNodes) data_.nodes.push_back({n, std::nullopt, std::nullopt});
  // Drives come only from frames within both numDriveFrames and kMaxFrames that have a drive list.
  // Positions with type 0 are empty and skipped, and frame and position are stored from 1, so the
  // third slot of the first frame is (F1, R3).
  for (int f = 0; f < cfg.numDriveFrames && f < kMaxFrames; ++f) {
    const std::optional<SlotDevices>& drives = cfg.frames[static_cast<size_t>(f)].drives;
    if (!drives) continue;
    for (size_t p = 0; p < drives->size(); ++p) {
      if ((*drives)[p].type == 0) continue;
      VpdReportData::Drive d;
      d.frame = f + 1;
      d.position = static_cast<int>(p + 1);
      data_.drives.push_back(d);
    }
  }
  return 0;
}

size_t CMurPxJob_GetVPD::ItemsOf(int step) const {
  // Each step maps to the list it walks; kWrite and any other value have no items.
  switch (step) {
    case kFrames: return data_.frames.size();
    case kServiceBays: return data_.serviceBays.size();
    case kNodeVersions:
    case kNodeCards: return data_.nodes.size();
    case kDriveStrings:
    case kDriveTypes:
    case kDriveSerials:
    case kDriveDcc: return data_.drives.size();
    default: return 0;
  }
}

// The total counts nodes twice and drives four times because several steps walk them. For example,
// 3 frames, 2 bays, 2 nodes and 5 drives give 3+2+4+20 = 29 items; after 10, 10*100/29 = 34. With
// nothing to read the percentage is 0.
int CMurPxJob_GetVPD::GetPercent() {
  size_t total = 0;
  for (int s = kFrames; s < kWrite; ++s) total += ItemsOf(s);
  if (total == 0) return 0;
  return static_cast<int>(done_ * 100 / total);
}

int CMurPxJob_GetVPD::BuildTask() {
  const int step = GetStep();
  // The write step ends the job whether or not the file was written; a failure shows in the result
  // WriteReport sets.
  if (step == kWrite) {
    WriteReport();
    return kJobOver;
  }
  // A step with no items, or one already finished, resets the cursor and returns kJobNothing
  // without a request.
  if (item_ >= ItemsOf(step)) {
    item_ = 0;
    return kJobNothing;
  }
  const int frames = static_cast<int>(data_.frames.size());
  // Item numbers for the display and for the frame request count from 1.
  const int item = static_cast<int>(item_ + 1);
  std::vector<uint8_t> input;
  switch (step) {
    case kFrames:
      SetProgressText(QStringLiteral("Retrieving Frame VPD ...\n\nFrame: %1/%2").arg(item, 2).arg(frames, 2));
      input = tovreq::GetInstalledFrameVPD(static_cast<uint8_t>(item));
      break;
    case kServiceBays:
      SetProgressText(QStringLiteral("Retrieving Service Bay VPD ...\n\nService Bay: %1/%2")
                          .arg(item, 2)
                          .arg(static_cast<int>(data_.serviceBays.size()), 2));
      // Service bays are addressed through the frame VPD request by letter: item 0 asks for 'A'
      // and item 1 for 'B'.
      input = tovreq::GetInstalledFrameVPD(static_cast<uint8_t>('A' + item_));
      break;
    case kNodeVersions:
    case kNodeCards: {
      const bool version = step == kNodeVersions;
      SetProgressText((version ? QStringLiteral("Retrieving Node Code Version ...\n\nNode: %1/%2")
                               : QStringLiteral("Retrieving Node Card VPD ...\n\nNode: %1/%2"))
                          .arg(item, 2)
                          .arg(static_cast<int>(data_.nodes.size()), 2));
      const uint8_t node = data_.nodes[item_].id;
      input = version ? tovreq::GetCodeVersion(node) : tovreq::ReadNodeCardVPD(node);
      break;
    }
    default: {
      static const char* const kTexts[4] = {"Retrieving Drive String ...", "Retrieving Drive Type ...",
                                            "Retrieving Drive Serial Number ...",
                                            "Retrieving Drive DCCVPD ..."};
      using Builder = std::vector<uint8_t> (*)(uint8_t, uint8_t);
      static const Builder kBuilders[4] = {tovreq::GetInstalledDriveString, tovreq::GetInstalledDriveType,
                                           tovreq::GetInstalledDriveSerNum, tovreq::GetInstalledDriveDCCVPD};
      const VpdReportData::Drive& d = data_.drives[item_];
      // The four drive steps are consecutive in Step, so step minus kDriveStrings picks text and
      // request builder 0 to 3.
      const size_t k = static_cast<size_t>(step - kDriveStrings);
      SetProgressText(QStringLiteral("%1\n\nFrame: %2/%3, Drive: %4")
                          .arg(QLatin1String(kTexts[k]))
                          .arg(d.frame, 2)
                          .arg(frames, 2)
                          .arg(d.position, 2));
      input = kBuilders[k](static_cast<uint8_t>(d.frame), static_cast<uint8_t>(d.position));
      break;
    }
  }
  // If the input cannot be stored, the job ends instead of sending.
  return StoreTaskInput(std::move(input)) ? kJobSend : kJobOver;
}

int CMurPxJob_GetVPD::ProcessOutput(std::span<const uint8_t> output) {
  ClearTaskInput();
  // A failed item stays empty and the report says so; the job goes on.
  const bool ok = GetResult() == 0;
  // Only the local flag keeps the failure; clearing the result stops one failed item from failing
  // the whole job.
  SetResult(0);
  const int step = GetStep();
  const size_t i = item_;
  if (ok) {
    switch (step) {
      case kFrames: data_.frames[i] = tovreq::ReadFrameVpd(output); break;
      case kServiceBays: data_.serviceBays[i] = tovreq::ReadFrameVpd(output); break;
      case kNodeVersions: data_.nodes[i].version = tovreq::ReadCodeVersion(output); break;
      case kNodeCards: data_.nodes[i].card = tovreq::ReadNodeCardVpdTexts(output, 4); break;
      case kDriveStrings: data_.drives[i].string = tovreq::ReadDriveString(output); break;
      case kDriveTypes: data_.drives[i].type = tovreq::ReadDriveType(output); break;
      case kDriveSerials: data_.drives[i].serial = tovreq::ReadDriveSerNum(output); break;
      case kDriveDcc: data_.drives[i].dcc = tovreq::ReadDriveDccVpd(output); break;
      default: break;
    }
  }
  // done_ also counts failed items, so the percentage keeps moving.
  ++done_;
  // Returns kJobNothing while items remain in this step; after the last one item_ returns to 0 and
  // kJobSend is returned.
  if (++item_ < ItemsOf(step)) return kJobNothing;
  item_ = 0;
  return kJobSend;
}

bool CMurPxJob_GetVPD::WriteReport() {
  // Written whole or not at all, like every file the tool makes: a full
  // disk leaves no report (and an earlier one of that name as it was).
  const QString name = ReportFileName(prefix_);
  const QByteArray text = VpdReportText(data_);
  uint32_t osError = 0;
  // Written whole under its name (the batch's bytes) or not at all.
  if (const TovResult r = TovWriteWholeFile(PathToBytes(name), text.constData(), static_cast<size_t>(text.size()), &osError)) {
    SetResult(r);
    return false;
  }
  // Only a written report is noted in the document and listed in the messages.
  Doc().NoteWrittenFile({name, false});
  Doc().AddMessage(name);
  return true;
}
