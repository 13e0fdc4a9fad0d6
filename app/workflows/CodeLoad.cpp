// Code load: library code into the node cards, drive code into drives or
// control-port drives, shuttle-car code into a car through the library or
// into a car cabled straight to the serial port. Each chooses and checks
// the image, asks what to load where, raises the first session time-out for
// the transfer and runs one download job.
#include "app/MurPxCfgSysData.h"
#include "app/MurPxLevels.h"
#include "app/MurPxLink.h"
#include "app/jobs/MurPxJobRows.h"
#include "app/jobs/MurPxJob_CodeLoad.h"
#include "app/workflows/CodeImage.h"
#include "app/workflows/MurPxWorkflow.h"
#include "app/workflows/SharedSteps.h"
#include "app/workflows/Workflows.h"
#include "platform/MessageBox.h"

namespace {

/// The first session time-out while an image is streamed.
constexpr RaisedTimeouts kCodeLoadTimeouts{90000, std::nullopt};

const QString kBinaryFilter = QStringLiteral("Binary files (*.bin)");
const QString kDriveCodeFilter = QStringLiteral("Drive Code (*.ro *.fmr *.fmrz)");

Outcome OutcomeOf(TovResult r) {
  if (r == kJobCanceled) return Outcome::Cancelled;
  return r == 0 ? Outcome::Completed : Outcome::Failed;
}

/// "Select Code Image", opened on the settings' code image location; a
/// chosen file becomes the new location (its folder and its name).
std::optional<QString> PickCodeImage(CMurPxWorkflowContext& ctx, const QString& filter) {
  ToolSettings& s = ctx.Settings();
  const QString start = s.codeImagePath.isEmpty() ? s.codeImageFile
                                                  : WithTrailingSlash(s.codeImagePath) + s.codeImageFile;
  const std::optional<QString> file = ctx.OpenFile(QStringLiteral("Select Code Image"), start, filter);
  if (!file) return std::nullopt;
  const qsizetype slash = file->lastIndexOf(QLatin1Char('/'));
  s.codeImagePath = slash < 0 ? QString() : file->left(slash);
  s.codeImageFile = file->mid(slash + 1);
  return file;
}

/// True when the check of an image found what it looks for; otherwise the
/// engineer is told why, and nothing is sent.
bool ImageUsable(CMurPxWorkflowContext& ctx, const QString& file, ImageVerdict verdict, uint32_t osError) {
  if (verdict == ImageVerdict::Found) return true;
  ctx.Box(verdict == ImageVerdict::FileError ? ImageFileErrorText(file, osError) : NoSignatureText(file),
          plat::kMbOk | plat::kMbIconWarning);
  return false;
}

/// The device-selection request for a kind of device.
SelectCodeLoadDrivesRequest CodeLoadTargetRequest(CMurPxWorkflowContext& ctx, tovreq::DeviceKind kind) {
  SelectCodeLoadDrivesRequest r;
  r.kind = kind;
  r.offerAll = CompareLevel(ctx.Level(), level::kLoadCodeToAll) >= 0;
  r.frameCount = ctx.Config().numDriveFrames;
  for (int i = 0; i < r.frameCount; ++i) {
    r.known.push_back(ctx.Config().frames[static_cast<size_t>(i)].Devices(kind));
  }
  r.readFrame = [&ctx, kind](int frameIndex) { return FrameDevicesOf(ctx, frameIndex, kind); };
  return r;
}

Outcome LoadDriveCode(CMurPxWorkflowContext& ctx, tovreq::DeviceKind kind) {
  const bool drives = kind == tovreq::DeviceKind::Drive;
  const std::optional<CodeLoadTarget> target = ctx.Ask(CodeLoadTargetRequest(ctx, kind));
  if (!target) return Outcome::Cancelled;
  const CodeLoadAddress address = CodeLoadAddressFor(*target, kind, ctx.Level());

  const std::optional<QString> file = PickCodeImage(ctx, kDriveCodeFilter);
  if (!file) return Outcome::Cancelled;
  const DriveImageCheck image = IdentifyDriveImage(*file);
  if (!ImageUsable(ctx, *file, image.verdict, image.osError)) return Outcome::Failed;
  const QString name = QString::fromLatin1(image.image.name);

  if (drives) {
    auto option = TaskJob(ctx.Doc(), jobrow::kSetDriveCodeUpdateOption,
                          tovreq::SetDriveCodeUpdateOption(target->preference), tovreq::ReadCodeUpdateOption);
    if (ctx.RunJob(option) == 0) {
      ctx.AddMessage(QStringLiteral("Drive Code Update Option has been set. "));
    } else if (ctx.Box(QStringLiteral("Fail to set Code Activation Preference. The code will be activated "
                                      "immediatly. Do you want to continue?"),
                       plat::kMbYesNo | plat::kMbIconWarning | plat::kMbDefButton2) != plat::kIdYes) {
      ctx.AddMessage(QStringLiteral("Download Drive Code Canceled by user"));
      return Outcome::Cancelled;
    }
  }

  // The image type goes into the high half of the position byte.
  const uint8_t position = static_cast<uint8_t>((image.image.type & 0xF0) | (address.position & 0x0F));
  TimeoutRaise raise(ctx.Doc().Link(), kCodeLoadTimeouts);
  CMurPxJob_DownloadDriveCode job(ctx.Doc(), address.frame, position, *file, name);
  const Outcome outcome = OutcomeOf(ctx.RunJob(job, QStringLiteral("Failed to download %1. ").arg(name)));
  if (outcome == Outcome::Completed) {
    ctx.AddMessage(QStringLiteral("Code load complete: %1 from %2.").arg(name, *file));
  }
  return outcome;
}

/// Chooses the image and loads it into the car; the lines of its outcome.
Outcome LoadShuttleCarCode(CMurPxWorkflowContext& ctx, uint8_t car) {
  const std::optional<QString> file = PickCodeImage(ctx, kBinaryFilter);
  if (!file) {
    ctx.AddMessage(QStringLiteral("Download Shuttle Car Code Canceled by user"));
    return Outcome::Cancelled;
  }
  TovResult r;
  {
    TimeoutRaise raise(ctx.Doc().Link(), kCodeLoadTimeouts);
    CMurPxJob_DownloadShuttleCarCode job(ctx.Doc(), car, *file);
    r = ctx.RunJob(job);
  }
  ctx.AddMessage(r == 0 ? QStringLiteral("Shuttle Car Code Update completed correctly.")
                        : QStringLiteral("Error Couldn't complete Shuttle Car Code Update."));
  return OutcomeOf(r);
}

/// Closes the port when it goes out of scope.
class PortCloser {
 public:
  explicit PortCloser(CMurPxDoc& doc) : doc_(doc) {}
  ~PortCloser() {
    if (doc_.IsPortOpen()) doc_.ClosePort();
  }
  PortCloser(const PortCloser&) = delete;
  PortCloser& operator=(const PortCloser&) = delete;

 private:
  CMurPxDoc& doc_;
};

/// Reads back the level of every node card the image went to (every active
/// node; the card at the port when none is known) with the settings' time-outs,
/// and fails the load when one of them does not run the loaded level, naming
/// both levels.
Outcome VerifyLoadedLevel(CMurPxWorkflowContext& ctx, const std::string& loaded) {
  std::vector<uint8_t> nodes = ctx.Config().activeNodes;
  if (nodes.empty()) nodes.push_back(0);
  CMurPxJob_ReadLoadedLevels job(ctx.Doc(), nodes);
  const TovResult r = ctx.RunJob(job, QStringLiteral("Failed to read back the loaded code level. "));
  if (r != 0) return OutcomeOf(r);
  QStringList wrong;
  for (const auto& [node, level] : job.Levels()) {
    // The level is the text's first characters; what follows them is padding.
    const std::string runs = level.substr(0, level.find_last_not_of(std::string(" \0", 2)) + 1);
    if (runs == loaded) continue;
    wrong << QStringLiteral("Node %1 runs code level %2, not the loaded %3.")
                 .arg(QString::fromStdString(NodeFileName(node)), QString::fromLatin1(runs),
                      QString::fromLatin1(loaded));
  }
  if (wrong.isEmpty()) return Outcome::Completed;
  for (const QString& line : wrong) ctx.AddMessage(QStringLiteral("Failed to download library code. ") + line);
  ctx.Box(wrong.join(QLatin1Char('\n')), plat::kMbOk | plat::kMbIconWarning);
  return Outcome::Failed;
}

}  // namespace

Outcome RunLibraryLoadCode(CMurPxWorkflowContext& ctx) {
  const std::optional<QString> file = PickCodeImage(ctx, kBinaryFilter);
  if (!file) return Outcome::Cancelled;
  const LibraryImageCheck image = CheckLibraryImage(*file);
  if (!ImageUsable(ctx, *file, image.verdict, image.osError)) return Outcome::Failed;
  const QString version = QString::fromLatin1(image.version.data(), static_cast<qsizetype>(image.version.size()));
  if (ctx.Box(QStringLiteral("Downloading code version %1. Is this correct?").arg(version),
              plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2) != plat::kIdYes) {
    ctx.AddMessage(QStringLiteral("Download Code Canceled by user"));
    return Outcome::Cancelled;
  }
  {
    TimeoutRaise raise(ctx.Doc().Link(), kCodeLoadTimeouts);
    CMurPxJob_DownloadLibCode job(ctx.Doc(), *file, version);
    const TovResult r = ctx.RunJob(job, QStringLiteral("Failed to download library code. "));
    if (r != 0) return OutcomeOf(r);
  }
  // Programmed: the load has succeeded only when the cards now run it.
  const Outcome outcome = VerifyLoadedLevel(ctx, image.version);
  // Failures and a cancel have their lines; a load that went through says so.
  if (outcome == Outcome::Completed) {
    ctx.AddMessage(QStringLiteral("Library code load complete: code version %1 from %2.").arg(version, *file));
  }
  return outcome;
}

Outcome RunDriveLoadCode(CMurPxWorkflowContext& ctx) { return LoadDriveCode(ctx, tovreq::DeviceKind::Drive); }

Outcome RunControlPortLoadCode(CMurPxWorkflowContext& ctx) {
  return LoadDriveCode(ctx, tovreq::DeviceKind::ControlPort);
}

Outcome RunShuttleLoadCode(CMurPxWorkflowContext& ctx) {
  Outcome stop = Outcome::Cancelled;
  const std::optional<std::vector<uint8_t>> cars = ConnectedShuttleCars(ctx, /*direct=*/false, &stop);
  if (!cars) return stop;
  const std::optional<uint8_t> car = ctx.Ask(SelectShuttleFrameRequest{*cars});
  if (!car) return Outcome::Cancelled;
  return LoadShuttleCarCode(ctx, *car);
}

Outcome RunDirectShuttleLoadCode(CMurPxWorkflowContext& ctx) {
  CMurPxDoc& doc = ctx.Doc();
  if (doc.IsPortOpen()) {
    const int answer = ctx.Box(QStringLiteral("The comm port will be closed to perform this command."),
                               plat::kMbOkCancel | plat::kMbIconInformation);
    if (answer == plat::kIdOk) doc.ClosePort();
    if (doc.IsPortOpen()) return Outcome::Cancelled;
  }
  // The car answers on the line itself: no library to identify.
  if (!doc.OpenPortLineOnly()) return Outcome::Failed;
  // The port is left closed whatever happens; the engineer reopens it.
  PortCloser closer(doc);
  Outcome stop = Outcome::Cancelled;
  const std::optional<std::vector<uint8_t>> cars = ConnectedShuttleCars(ctx, /*direct=*/true, &stop);
  if (!cars) return stop;
  return LoadShuttleCarCode(ctx, cars->front());
}
