// What a job needs of the application: the link, the UI, the event list, the
// library configuration and settings, and the registration that routes
// session notifications to it. The document implements it; jobs depend on
// this interface only, so the document and the jobs do not depend on each
// other's definitions.
#pragma once

#include <QString>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxSettings.h"

class CMurPxLink;
class CMurPxUi;
class CMurPxSessionListener;

/// Receives the session notifications of message 1025 (a job). GUI thread.
class CMurPxSessionListener {
 public:
  virtual ~CMurPxSessionListener() = default;
  /// One notification (code 1..8) for the session named by lParam; returns
  /// the answer that goes back to the session thread.
  virtual intptr_t OnSessionNotify(uintptr_t code, intptr_t lParam) = 0;
};

/// A file a job wrote: a fetched log or dump, a report, or the rescue file
/// of a fetch that failed (what arrived, under the rescue name, or an NVRAM
/// dump moved aside).
struct WrittenFile {
  QString path;
  bool rescue = false;
  bool operator==(const WrittenFile&) const = default;
};

/// GUI thread only.
class CMurPxJobHost {
 public:
  virtual ~CMurPxJobHost() = default;
  virtual CMurPxLink& Link() = 0;
  virtual CMurPxUi& Ui() = 0;
  virtual CMurPxCfgSysData& Config() = 0;
  virtual ToolSettings& Settings() = 0;
  /// Appends an event-list line.
  virtual void AddMessage(const QString& text) = 0;
  /// Records a file a job wrote, for a caller that lists them.
  virtual void NoteWrittenFile(const WrittenFile& file) = 0;
  /// Shows a message box (caption "Pelix" unless given); the plat::kId* answer.
  virtual int ShowBox(const QString& text, uint32_t flags, const QString& caption = QString()) = 0;
  /// The listener that receives notifications (the job being run); a job
  /// registers itself when constructed and when run, and releases itself when
  /// destroyed (release only forgets the listener if it is the current one).
  virtual void SetCurrentListener(CMurPxSessionListener* listener) = 0;
  virtual void ReleaseListener(CMurPxSessionListener* listener) = 0;
  /// Brackets a job's Run: commands are refused while one is in progress.
  virtual void JobRunStarted() = 0;
  virtual void JobRunEnded() = 0;
};
