#include "decoding/TovNvramReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands/nvram/NvramBackupFile.h"
#include "decoding/nvreport/Sections.h"
#include "decoding/nvreport/SideFiles.h"
#include "formats/NvramBackup.h"
#include "formats/NvramLayout.h"
#include "framework/TovBytes.h"
#include "framework/TovLogFile.h"
#include "platform/Errors.h"

namespace nvreport {

namespace {

using namespace q470::nvram;

constexpr TovResult kCanceled = tov::kTaskCanceled;
constexpr TovResult kCreateFileFailed = tov::kDebCreateFileFailed;
constexpr TovResult kReadFileFailed = tov::kDebReadFileFailed;

// ------------------------------------------------------------ output files

/// The report and its side files: text files with CR LF line ends, written
/// whole or not at all (a full disk does not pass for a finished report),
/// and private, as what the library's NVRAM holds (accounts, passwords of
/// directory services) is.
class TextFile {
 public:
  TovResult Create(const std::string& path, uint32_t* osError) {
    file_.SetPrivate(true);
    const TovResult r = file_.Create(path, true);
    if (r != 0) *osError = file_.OsError();
    return r;
  }
  void Write(const std::string& text) { file_.Append(text); }
  TovResult Close(uint32_t* osError) {
    const TovResult r = file_.Close();
    if (r != 0) *osError = file_.OsError();
    return r;
  }

 private:
  CTovLogFile file_;
};

}  // namespace

using namespace detail;

Result FormatNvramReport(const std::string& inputPath, const std::string& reportPath,
                         const std::string& systemPath, const Options& options) {
  Result result;
  auto stop = [&](uint32_t total, uint32_t position) {
    return options.progress && options.progress(total, position) == 1;
  };

  // 1. The image, from a backup file or raw.
  ::nvram::NvramImage input;
  result.code = ::nvram::LoadNvramImage(inputPath, &input, &result.osError);
  if (result.code != 0) return result;
  const bool longEnoughPath = inputPath.size() >= 5;
  const std::string base = longEnoughPath ? inputPath.substr(0, inputPath.size() - 4) : std::string();
  if (input.isBackup) {
    result.isBackup = 1;
    if (!longEnoughPath) {
      result.ucResult = kCreateFileFailed;
    } else {
      result.ucResult =
          TovWriteWholeFile(base + "_UC.bin", input.image.data(), input.image.size(), &result.ucOsError,
                            std::string(), true);
      if (result.ucResult == 0) result.sideFiles.push_back(base + "_UC.bin");
    }
  }

  // 2. The report.
  TextFile report;
  result.code = report.Create(reportPath, &result.osError);
  if (result.code != 0) {
    result.failedFile = reportPath;
    return result;
  }
  // The report counts as produced once it is on disk, also when it ends
  // early (what was written stays).
  auto closeReport = [&] {
    const TovResult r = report.Close(&result.osError);
    if (r == 0) result.report = reportPath;
    else result.failedFile = reportPath;
    return r;
  };

  // 3. The backup header and the code level. A raw image has no header; its
  // own configuration gives the level.
  const Img img(input.image.data(), input.image.size());
  std::string code;
  std::string text;
  if (input.isBackup) {
    BackupHeader(text, input.header);
    code = Img(input.header.data(), input.header.size()).Text(q470::kBhCodeLevel, 4);
  } else {
    code = img.Text(cfg::kCodeLevel, cfg::kCodeLevelSize);
  }
  report.Write(text);

  // 4. The sections.
  const uint32_t length = static_cast<uint32_t>(std::min<size_t>(img.Size(), UINT32_MAX));
  if (img.Size() < kMinImageSize) {
    result.code = kReadFileFailed;
    closeReport();
    return result;
  }
  const Context context{img, code};
  for (const Section& s : ReportSections()) {
    if (s.minImage != 0 && img.Size() < s.minImage) continue;
    text.clear();
    s.print(text, context);
    report.Write(text);
    if (stop(length, s.start)) {
      result.code = kCanceled;
      closeReport();
      return result;
    }
  }
  result.code = closeReport();
  if (result.code != 0) return result;

  // 5. The entry count; 6. the side files.
  const uint32_t entries = EntryCount(code.c_str(), length);
  if (!longEnoughPath) {
    result.code = kCreateFileFailed;
    result.osError = plat::kErrInvalidName;
    return result;
  }
  std::vector<AuditName> components, interfaces;
  bool auditNamesRead = false;
  for (const SideFile& s : SideFiles(code)) {
    if (s.minImage != 0 && img.Size() < s.minImage) continue;
    if (s.write == LibAuditLog && !auditNamesRead && options.readAuditNames) {
      auditNamesRead = true;
      if (options.readAuditNames(systemPath, &components, &interfaces) != 0) {
        components.clear();
        interfaces.clear();
      }
    }
    TextFile side;
    const std::string sidePath = base + s.suffix;
    result.code = side.Create(sidePath, &result.osError);
    if (result.code == 0) {
      text.clear();
      s.write(text, SideContext{img, code, entries, &components, &interfaces});
      side.Write(text);
      result.code = side.Close(&result.osError);
    }
    if (result.code != 0) {
      result.failedFile = sidePath;
      return result;
    }
    result.sideFiles.push_back(sidePath);
    if (stop(length, s.progress)) {
      result.code = kCanceled;
      return result;
    }
  }
  return result;
}

}  // namespace nvreport
