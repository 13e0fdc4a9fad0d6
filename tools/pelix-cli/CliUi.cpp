#include "tools/pelix-cli/CliUi.h"

#include <unistd.h>

#include <cstdio>

#include "app/MurPxRequests.h"
#include "app/jobs/MurPxLibraryLogs.h"
#include "framework/TovResult.h"
#include "platform/MessageBox.h"

namespace {

/// Set while a bar is drawn, so that a message first clears its line.
bool gBarShown = false;

void ClearBar() {
  if (!gBarShown) return;
  std::fputs("\r\033[K", stderr);
  gBarShown = false;
}

/// The progress display: a one-line bar with the job's text on a terminal.
class CliProgress final : public CMurPxLoopProgress {
 public:
  CliProgress(bool draw, bool bar) : draw_(draw), bar_(bar) {}
  ~CliProgress() override { ClearBar(); }

 protected:
  void OnRefresh() override {
    if (!draw_) return;
    // The text's first line; the rest is detail for a dialog.
    QString line = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    const QString last = text.section(QLatin1Char('\n'), -1).trimmed();
    if (last != line && !last.isEmpty()) line += QStringLiteral("  ") + last;
    std::string shown;
    if (bar_ && percent != kPercentUnknown) {
      constexpr int kWidth = 30;
      const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
      shown = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kWidth - filled), ' ') +
              "] " + std::to_string(percent) + "% ";
    }
    shown += line.left(70).toStdString();
    std::fprintf(stderr, "\r\033[K%s", shown.c_str());
    std::fflush(stderr);
    gBarShown = true;
  }

 private:
  bool draw_;
  bool bar_;
};

/// A job's own result box: the result code's text and nothing else. The
/// program reports every failure itself, naming the file, device or socket,
/// so this one would only repeat it without.
bool IsResultBox(const QString& text, uint32_t flags) {
  if ((flags & 0xF) != plat::kMbOk || !text.startsWith(QLatin1String("RC("))) return false;
  bool ok = false;
  const uint32_t code = text.mid(3, 8).toUInt(&ok, 16);
  return ok && text == QString::fromStdString(FormatResultCode(code));
}

}  // namespace

CCliUi::CCliUi(Answers answers, bool progressBar, bool echo)
    : answers_(std::move(answers)), bar_(progressBar), echo_(echo) {}

void CCliUi::Say(const std::string& text) {
  ClearBar();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) std::fprintf(stderr, "pelix-cli: %.*s\n", static_cast<int>(end - start), text.data() + start);
    start = end + 1;
  }
}

int CCliUi::MessageBox(const QString& text, const QString& /*caption*/, uint32_t flags) {
  const uint32_t buttons = flags & 0xF;
  const bool question = buttons == plat::kMbYesNo || buttons == plat::kMbYesNoCancel;
  if (!replacement_ && IsResultBox(text, flags)) return plat::kIdOk;
  QString shown = text;
  if (replacement_) {
    shown = QString::fromStdString(*replacement_);
    replacement_.reset();
  }
  boxes_.push_back(shown.trimmed());
  if (text == kOverwriteQuestion) {
    if (!answers_.overwrite) overwriteRefused_ = true;
    return answers_.overwrite ? plat::kIdYes : plat::kIdNo;
  }
  // The firmware advisory and other notes stay out of the way (--json keeps them).
  if (echo_ && (flags & 0xF0) != plat::kMbIconInformation) Say(shown.toStdString());
  // The command line asked for the command: its questions are answered Yes.
  return question ? plat::kIdYes : plat::kIdOk;
}

std::optional<QString> CCliUi::PickFolder(const QString&, const QString&) {
  if (answers_.logsFolder.isEmpty()) return std::nullopt;
  return answers_.logsFolder;
}

std::optional<QString> CCliUi::OpenFile(const QString& title, const QString&, const QString&) {
  unanswered_.push_back(title);
  return std::nullopt;
}

std::optional<QStringList> CCliUi::OpenFiles(const QString& title, const QString&, const QString&) {
  unanswered_.push_back(title);
  return std::nullopt;
}

std::optional<QString> CCliUi::SaveFile(const QString& title, const QString&, const QString&) {
  unanswered_.push_back(title);
  return std::nullopt;
}

void CCliUi::RunProgress(CMurPxProgressOwner& owner) {
  const CMurPxProgressOwner::Look look = owner.ProgressLook();
  CliProgress display(bar_ && look.visible, look.bar);
  display.Run(owner);
}

std::any CCliUi::AskDialog(const DialogQuestion& question) {
  if (question.type == typeid(BatchNameRequest)) {
    // Asked again only when the name was refused or overwriting declined.
    if (batchAsked_++ > 0 || answers_.batchName.isEmpty()) return {};
    return answers_.batchName;
  }
  if (question.type == typeid(SelectLogsRequest)) {
    return AllLogsOf(question.As<SelectLogsRequest>().available);
  }
  unanswered_.push_back(QString::fromLatin1(question.name));
  return {};
}
