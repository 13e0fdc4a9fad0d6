/*
 * Moves a ToolSettings record to and from a QSettings profile and computes the default folders.
 * Each field has a fixed section and key, joined as "section/key". Integers go through ReadInt and
 * WriteInt, and strings through ReadText and WriteText. Load starts from Defaults, so any absent
 * or unreadable entry keeps its default. Save writes every field and then syncs.
 */
#include "app/MurPxSettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Names one integer entry; the constants below pair each integer field with its profile location.
struct IntKey {
  const char* section;
  const char* key;
};

// Integers are stored as decimal numbers; a value that does not read as one
// counts as absent, as a missing profile entry does.
int32_t ReadInt(QSettings& s, const IntKey& k, int32_t def) {
  // The joined name is a QSettings group path, e.g. "Comm Settings/Port Speed".
  const QVariant v = s.value(QStringLiteral("%1/%2").arg(QLatin1String(k.section), QLatin1String(k.key)));
  if (!v.isValid()) return def;
  bool ok = false;
  // Text that is not a whole number, e.g. "abc", fails here and yields the default.
  const qlonglong n = v.toLongLong(&ok);
  if (!ok) return def;
  // A value beyond 32 bits keeps only its low 32 bits.
  return static_cast<int32_t>(n);
}

QString ReadText(QSettings& s, const char* section, const char* key, const QString& def) {
  const QVariant v = s.value(QStringLiteral("%1/%2").arg(QLatin1String(section), QLatin1String(key)));
  // Any stored value is returned as text; only an absent entry gives the default, so a stored
  // empty string stays empty.
  return v.isValid() ? v.toString() : def;
}

void WriteInt(QSettings& s, const IntKey& k, int32_t v) {
  // Byte fields are widened to int32_t by the call, so they are stored as plain numbers.
  s.setValue(QStringLiteral("%1/%2").arg(QLatin1String(k.section), QLatin1String(k.key)), v);
}

void WriteText(QSettings& s, const char* section, const char* key, const QString& v) {
  s.setValue(QStringLiteral("%1/%2").arg(QLatin1String(section), QLatin1String(key)), v);
}

constexpr IntKey kByteSize{"Comm Settings", "Byte Size"};
constexpr IntKey kParity{"Comm Settings", "Parity"};
constexpr IntKey kPortSpeed{"Comm Settings", "Port Speed"};
constexpr IntKey kStopBits{"Comm Settings", "StopBits"};
constexpr IntKey kErrorLogSize{"Settings", "ErrorLogSize"};
constexpr IntKey kEventLogSize{"Settings", "EventLogSize"};
constexpr IntKey kServoLogSize{"Settings", "ServoLogSize"};
constexpr IntKey kCommandTimeout{"Settings", "CommandTimeout"};
constexpr IntKey kResponseTimeout{"Settings", "ResponseTimeout"};
constexpr IntKey kGetLogTimeout{"Settings", "GetLogTimeout"};
constexpr IntKey kNvramEventSize{"Settings", "NvramEventSize"};
constexpr IntKey kNvramDumpSize{"Settings", "NvramDumpSize"};
constexpr IntKey kFatalLogSize{"Settings", "FatalLogSize"};

// Falls back below the home folder when the variable is unset, empty or relative, e.g.
// XDG_DATA_HOME="data" gives home + "/.local/share".
QString XdgBase(const char* variable, const char* fallbackBelowHome) {
  const QString v = qEnvironmentVariable(variable);
  // The XDG rule: a relative path is invalid and must be ignored.
  if (!v.isEmpty() && QDir::isAbsolutePath(v)) return QDir::cleanPath(v);
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

}  // namespace

QString DefaultCodeImagePath() { return QDir::homePath() + QStringLiteral("/Full/Build"); }

QString DefaultLogsStartFolder() {
  return XdgBase("XDG_DATA_HOME", ".local/share") + QStringLiteral("/pelix/logs");
}

QString TraceFolder() { return XdgBase("XDG_STATE_HOME", ".local/state") + QStringLiteral("/pelix"); }

QString WithTrailingSlash(const QString& folder) {
  QString f = folder;
  while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
  if (f == QLatin1String("/")) return f;
  return f + QLatin1Char('/');
}

ToolSettings ToolSettings::Defaults() {
  ToolSettings s;
  // Only the code image path needs filling in here, because it depends on the home folder; every
  // other default is a member initializer.
  s.codeImagePath = DefaultCodeImagePath();
  return s;
}

ToolSettings ToolSettings::Load(QSettings& p) {
  // d supplies each field's fallback; s is filled field by field, so no value carries over from d
  // unless its entry is missing.
  const ToolSettings d = Defaults();
  ToolSettings s;
  // Byte-sized fields keep the low byte of whatever was stored, as the
  // profile's integer reader did.
  s.byteSize = static_cast<uint8_t>(ReadInt(p, kByteSize, d.byteSize));
  // For example, a stored 257 gives parity 1.
  s.parity = static_cast<uint8_t>(ReadInt(p, kParity, d.parity));
  s.portSpeed = ReadInt(p, kPortSpeed, d.portSpeed);
  s.stopBits = ReadInt(p, kStopBits, d.stopBits);
  s.errorLogSize = ReadInt(p, kErrorLogSize, d.errorLogSize);
  s.eventLogSize = ReadInt(p, kEventLogSize, d.eventLogSize);
  s.servoLogSize = ReadInt(p, kServoLogSize, d.servoLogSize);
  s.commandTimeout = ReadInt(p, kCommandTimeout, d.commandTimeout);
  s.responseTimeout = ReadInt(p, kResponseTimeout, d.responseTimeout);
  s.getLogTimeout = ReadInt(p, kGetLogTimeout, d.getLogTimeout);
  // Text entries name their section and key inline rather than through an IntKey.
  s.port = ReadText(p, "Comm Settings", "Port", d.port);
  s.codeImageFile = ReadText(p, "Code Image Location", "File Name", d.codeImageFile);
  s.codeImagePath = ReadText(p, "Code Image Location", "Path Name", d.codeImagePath);
  s.logFullFileName = ReadText(p, "Log File Location", "Full File Name", d.logFullFileName);
  s.logsFolder = ReadText(p, "Log File Location", "Logs Folder", d.logsFolder);
  s.nvramEventSize = ReadInt(p, kNvramEventSize, d.nvramEventSize);
  s.nvramDumpSize = ReadInt(p, kNvramDumpSize, d.nvramDumpSize);
  s.fatalLogSize = ReadInt(p, kFatalLogSize, d.fatalLogSize);
  return s;
}

void ToolSettings::Save(QSettings& p) const {
  WriteInt(p, kByteSize, byteSize);
  WriteInt(p, kParity, parity);
  WriteInt(p, kPortSpeed, portSpeed);
  WriteInt(p, kStopBits, stopBits);
  WriteInt(p, kErrorLogSize, errorLogSize);
  WriteInt(p, kEventLogSize, eventLogSize);
  WriteInt(p, kServoLogSize, servoLogSize);
  WriteInt(p, kCommandTimeout, commandTimeout);
  WriteInt(p, kResponseTimeout, responseTimeout);
  WriteInt(p, kGetLogTimeout, getLogTimeout);
  WriteText(p, "Comm Settings", "Port", port);
  WriteText(p, "Code Image Location", "File Name", codeImageFile);
  WriteText(p, "Code Image Location", "Path Name", codeImagePath);
  WriteText(p, "Log File Location", "Full File Name", logFullFileName);
  WriteText(p, "Log File Location", "Logs Folder", logsFolder);
  WriteInt(p, kNvramEventSize, nvramEventSize);
  WriteInt(p, kNvramDumpSize, nvramDumpSize);
  WriteInt(p, kFatalLogSize, fatalLogSize);
  // sync writes the changes to permanent storage before returning instead of leaving them to
  // QSettings' deferred write.
  p.sync();
}
