/*
 * Turns the library's call-home record into the dialog's text form and back, and checks the form
 * before it is written. FormFromRecord divides the record's milliseconds into whole days and
 * minutes and prints addresses as dotted text. CheckCallHomeForm returns the first problem in a
 * fixed order and may reset the ethernet choice. ApplyForm expects a form that passed the checks
 * and parses its texts back into bytes and milliseconds. The anonymous helpers do all digit,
 * character and address parsing, so the checks and the conversions share one rule set.
 */
#include "app/MurPxCallHome.h"

#include <QStringList>
#include <utility>

namespace {

// One day is 86400000 ms, so 49 days make 4233600000, still within 32 bits, while 50 days would
// make 4320000000; likewise 71582 minutes make 4294920000 ms.
constexpr uint32_t kMsPerDay = 86400000;
constexpr uint32_t kMsPerMinute = 60000;

constexpr char kEnterIp[] = "Please enter IP Address.";
// OnlyFrom tests each character against this set, so an empty host name passes.
constexpr char kHostNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kAlphanumeric[] = "Please enter alphanumeric characters.";
constexpr char kFrameRange[] = "Please enter an integer between 1 to 16.";
constexpr char kInvalidCharacter[] = "Invalid character is included.";
constexpr char kNoFrame[] = "Invalid selection: The selected frame does not exist.";
constexpr char kNoEthernetCard[] =
    "Invalid selection: The selected frame does not have an MCP card with ethernet port.";
constexpr char kNoMcc[] = "Invalid selection: The selected frame does not have an MCP/MCA card.";

using F = CallHomeField;
using tovreq::CallHomeText;

/// The free texts and the library's item that stores each: a text the
/// library cannot hold whole is refused rather than cut when written.
constexpr std::pair<F, CallHomeText> kStoredTexts[] = {
    {F::Account, CallHomeText::Account},          {F::UserId, CallHomeText::UserID},
    {F::Password, CallHomeText::Password},        {F::PrimaryPhone, CallHomeText::PrimaryPhone},
    {F::SecondaryPhone, CallHomeText::SecondaryPhone}, {F::AuthMethod, CallHomeText::AuthMethod},
    {F::CompanyName, CallHomeText::CustomerName}, {F::ContactPhone, CallHomeText::ContactPhone},
    {F::OffshiftPhone, CallHomeText::OffshiftPhone}, {F::ConsoleHostName, CallHomeText::HostName},
};

/// A whole number of decimal digits only (no sign, no blanks), up to max.
std::optional<uint32_t> WholeNumber(const QString& text, uint32_t max) {
  // Ten characters at most keep v below 10^10, inside 64 bits, so the loop cannot overflow before
  // the range check; an empty text is refused, not read as 0.
  if (text.isEmpty() || text.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c.unicode() - '0');
  }
  // The range is checked on the 64-bit value, so "4294967296" is refused rather than wrapped; with
  // max 49, "049" gives 49 and "50" gives nullopt.
  if (v > max) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool OnlyFrom(const QString& text, const char* allowed) {
  const QString set = QString::fromLatin1(allowed);
  for (QChar c : text) {
    if (!set.contains(c)) return false;
  }
  return true;
}

/// Printable ASCII, blank to tilde.
bool Printable(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  }
  return true;
}

CallHomeProblem Problem(CallHomeField field, const char* text) {
  return {field, QString::fromLatin1(text)};
}

/// The address as it is written: a part left blank counts as 0.
tovreq::Ipv4 IpBytes(const QString& text) {
  tovreq::Ipv4 a{};
  const QStringList parts = text.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < parts.size(); ++i) {
    a[static_cast<size_t>(i)] = static_cast<uint8_t>(WholeNumber(parts[i], 255).value_or(0));
  }
  return a;
}

std::string Bytes(const QString& text) { return text.toLatin1().toStdString(); }
QString Text(const std::string& bytes) { return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())); }

/// The library frame checks of steps 2 and 4: a frame number 1..16 first.
std::optional<int> FrameNumber(const QString& text) {
  // Only 1..16 comes back: WholeNumber caps at kMaxFrames and 0 is refused here, so "0", "17" and
  // "" all give nullopt.
  const std::optional<uint32_t> n = WholeNumber(text, kMaxFrames);
  if (!n || *n < 1) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

FrameCapabilities FrameCapabilities::Initial() {
  FrameCapabilities c;
  // Only cardUsable starts true; mccPresent and ethernet stay false until capabilities are filled
  // in.
  c.cardUsable.fill(true);
  return c;
}

bool FrameCapabilities::EthernetOf(int frame) const {
  // The bounds test comes first, so frame 0 or 17 never indexes the array; frame 1 reads
  // ethernet[0].
  return frame >= 1 && frame <= kMaxFrames && ethernet[static_cast<size_t>(frame - 1)];
}

bool ModelHasEthernet(const std::string& model) {
  // Only the first and third characters count: "KA2" and "RC2" pass, "KB1" fails on the third, and
  // a model shorter than three characters fails.
  return model.size() >= 3 && (model[0] == 'K' || model[0] == 'R') && model[2] == '2';
}

QString* CallHomeForm::Text(CallHomeField field) {
  return const_cast<QString*>(static_cast<const CallHomeForm*>(this)->Text(field));
}

const QString* CallHomeForm::Text(CallHomeField field) const {
  switch (field) {
    case F::None: return nullptr;
    case F::HeartbeatInterval: return &heartbeatDays;
    case F::ThresholdTimeout: return &thresholdMinutes;
    case F::Account: return &account;
    case F::UserId: return &userId;
    case F::Password: return &password;
    case F::PrimaryPhone: return &primaryPhone;
    case F::PrimaryIp: return &primaryIp;
    case F::SecondaryPhone: return &secondaryPhone;
    case F::SecondaryIp: return &secondaryIp;
    case F::AuthMethod: return &authMethod;
    case F::CompanyName: return &companyName;
    case F::ContactPhone: return &contactPhone;
    case F::OffshiftPhone: return &offshiftPhone;
    case F::SwitchPort: return &switchPort;
    case F::ConsoleIp: return &consoleIp;
    case F::ConsoleMask: return &consoleMask;
    case F::ConsoleHostName: return &consoleHostName;
    case F::LibraryFrame: return &libraryFrame;
    case F::LibraryIp: return &libraryIp;
  }
  return nullptr;
}

int CallHomeFieldLimit(CallHomeField field) {
  switch (field) {
    case F::Account:
      // The dialog has room for 11, the library's record for 8.
      return static_cast<int>(tovreq::CallHomeTextCapacity(tovreq::CallHomeText::Account));
    case F::UserId: return 8;
    case F::Password: return 15;
    case F::PrimaryPhone:
    case F::SecondaryPhone:
    case F::ContactPhone:
    case F::OffshiftPhone: return 19;
    case F::AuthMethod: return 12;
    case F::CompanyName: return 32;
    case F::SwitchPort:
    case F::LibraryFrame: return 2;
    case F::ConsoleHostName: return 15;
    default: return 0;
  }
}

std::optional<CallHomeProblem> CheckCallHomeForm(CallHomeForm& form, const CallHomeRules& rules) {
  // What the fields themselves take: whole days and minutes whose
  // milliseconds fit 32 bits, and no text longer than the library stores.
  if (!WholeNumber(form.heartbeatDays, kMaxHeartbeatDays)) {
    return CallHomeProblem{F::HeartbeatInterval,
                           QStringLiteral("Please enter a heartbeat interval of 0 to %1 days.")
                               .arg(kMaxHeartbeatDays)};
  }
  if (!WholeNumber(form.thresholdMinutes, kMaxThresholdMinutes)) {
    return CallHomeProblem{F::ThresholdTimeout,
                           QStringLiteral("Please enter a threshold timeout of 0 to %1 minutes.")
                               .arg(kMaxThresholdMinutes)};
  }
  // Only the texts in kStoredTexts are measured, in Latin-1 bytes; the auth method is skipped
  // while the dialog hides it, so its length then cannot block Submit.
  for (auto [f, item] : kStoredTexts) {
    if (f == F::AuthMethod && !rules.authMethodShown) continue;
    const size_t limit = tovreq::CallHomeTextCapacity(item);
    if (static_cast<size_t>(form.Text(f)->toLatin1().size()) > limit) {
      return CallHomeProblem{f, QStringLiteral("Please enter no more than %1 characters.").arg(limit)};
    }
  }

  // 1. Without the master console, both call-home addresses are needed.
  if (!form.masterConsole) {
    // Example: a primary address "10.1.2" has three parts and is refused with the focus on
    // PrimaryIp before the secondary address is looked at.
    if (!ParseIp(form.primaryIp)) return Problem(F::PrimaryIp, kEnterIp);
    if (!ParseIp(form.secondaryIp)) return Problem(F::SecondaryIp, kEnterIp);
  }
  // 2. With it, its addresses, host name and frame.
  if (form.masterConsole) {
    for (F f : {F::ConsoleIp, F::ConsoleMask, F::LibraryIp}) {
      if (!ParseIp(*form.Text(f))) return Problem(f, kEnterIp);
    }
    if (!OnlyFrom(form.consoleHostName, kHostNameChars)) return Problem(F::ConsoleHostName, kAlphanumeric);
    const std::optional<int> frame = FrameNumber(form.libraryFrame);
    if (!frame) return Problem(F::LibraryFrame, kFrameRange);
    // This is the one change the checks make to the form: a "b" choice falls back to "a" when the
    // chosen frame has no ethernet port, and it stays changed even if a later check refuses the
    // form.
    if (!rules.caps.EthernetOf(*frame)) form.ethernetPort = 0;
  }
  // 3. The authentication method, where the library has one.
  if (rules.authMethodShown && (form.authMethod.isEmpty() || !Printable(form.authMethod))) {
    return Problem(F::AuthMethod, kInvalidCharacter);
  }
  // 4. The library frame, master console or not.
  const std::optional<int> frame = FrameNumber(form.libraryFrame);
  // Here the frame is checked whatever the master console setting, so an empty frame field refuses
  // the form in either case.
  if (!frame) return Problem(F::LibraryFrame, kFrameRange);
  const size_t k = static_cast<size_t>(*frame - 1);
  // The count test comes before the capability tables: with frameCount 4, frame 6 is refused as
  // missing before its card entries matter.
  if (*frame > rules.frameCount) return Problem(F::LibraryFrame, kNoFrame);
  if (!rules.caps.cardUsable[k]) return Problem(F::LibraryFrame, kNoEthernetCard);
  if (!rules.caps.mccPresent[k]) return Problem(F::LibraryFrame, kNoMcc);

  // The switch port is empty or one of the ports 2 to 16.
  if (!form.switchPort.isEmpty()) {
    // The port must be 2..16: "1" and "17" are refused, while an empty field is allowed.
    const std::optional<uint32_t> port = WholeNumber(form.switchPort, 16);
    if (!port || *port < 2) {
      return CallHomeProblem{F::SwitchPort, QStringLiteral("Please enter an integer between 2 to 16.")};
    }
  }
  return std::nullopt;
}

CallHomeForm FormFromRecord(const CallHomeRecord& r) {
  CallHomeForm f;
  f.callHomeDisabled = r.callHomeDisabled;
  f.heartbeatDisabled = r.heartbeatDisabled != 0;
  f.wtiSwitch = r.wtiSwitch != 0;
  f.masterConsole = r.masterConsole != 0;
  // Integer division drops any part of a day or minute: 90000000 ms shows as 1 day, and writing
  // the form back stores 86400000.
  f.heartbeatDays = QString::number(r.heartbeatIntervalMs / kMsPerDay);
  f.thresholdMinutes = QString::number(r.thresholdTimeoutMs / kMsPerMinute);
  f.account = Text(r.account);
  f.userId = Text(r.userId);
  f.password = Text(r.password);
  f.primaryPhone = Text(r.primaryPhone);
  f.primaryIp = IpText(r.primaryIp);
  f.secondaryPhone = Text(r.secondaryPhone);
  f.secondaryIp = IpText(r.secondaryIp);
  f.authMethod = Text(r.authMethod);
  f.companyName = Text(r.companyName);
  f.contactPhone = Text(r.contactPhone);
  f.offshiftPhone = Text(r.offshiftPhone);
  f.switchPort = Text(r.switchPort);
  f.consoleIp = IpText({r.consoleHost[0], r.consoleHost[1], r.consoleHost[2], r.consoleHost[3]});
  f.consoleMask = IpText({r.consoleHost[4], r.consoleHost[5], r.consoleHost[6], r.consoleHost[7]});
  f.consoleHostName = Text(r.consoleHostName);
  f.libraryFrame = QString::number(r.consoleLib.frame);
  f.libraryIp = IpText(r.consoleLib.address);
  // Only a stored port of 2 selects "b"; any other value, including 0, shows as "a".
  f.ethernetPort = r.consoleLib.port == 2 ? 1 : 0;
  return f;
}

void ApplyForm(const CallHomeForm& f, const FrameCapabilities& caps, CallHomeRecord& r) {
  r.callHomeDisabled = f.callHomeDisabled;
  r.heartbeatDisabled = f.heartbeatDisabled ? 1 : 0;
  r.wtiSwitch = f.wtiSwitch ? 1 : 0;
  r.masterConsole = f.masterConsole ? 1 : 0;
  // The checks have kept both within 32 bits.
  r.heartbeatIntervalMs = WholeNumber(f.heartbeatDays, kMaxHeartbeatDays).value_or(0) * kMsPerDay;
  r.thresholdTimeoutMs = WholeNumber(f.thresholdMinutes, kMaxThresholdMinutes).value_or(0) * kMsPerMinute;
  r.account = Bytes(f.account);
  r.userId = Bytes(f.userId);
  r.password = Bytes(f.password);
  r.primaryPhone = Bytes(f.primaryPhone);
  r.primaryIp = IpBytes(f.primaryIp);
  r.secondaryPhone = Bytes(f.secondaryPhone);
  r.secondaryIp = IpBytes(f.secondaryIp);
  r.authMethod = Bytes(f.authMethod);
  r.companyName = Bytes(f.companyName);
  r.contactPhone = Bytes(f.contactPhone);
  r.offshiftPhone = Bytes(f.offshiftPhone);
  r.switchPort = Bytes(f.switchPort);
  // consoleHost holds the address in bytes 0..3 and the mask in bytes 4..7, the same split
  // FormFromRecord reads.
  const tovreq::Ipv4 ip = IpBytes(f.consoleIp);
  const tovreq::Ipv4 mask = IpBytes(f.consoleMask);
  std::copy(ip.begin(), ip.end(), r.consoleHost.begin());
  std::copy(mask.begin(), mask.end(), r.consoleHost.begin() + 4);
  r.consoleHostName = Bytes(f.consoleHostName);
  const int frame = FrameNumber(f.libraryFrame).value_or(0);
  r.consoleLib.frame = static_cast<uint8_t>(frame);
  r.consoleLib.address = IpBytes(f.libraryIp);
  // Example: choice "b" (1) on a frame with ethernet stores port 2, on one without stores 1; a
  // frame text that is not 1..16 stores frame 0 and counts as without.
  r.consoleLib.port = static_cast<uint8_t>(f.ethernetPort + (caps.EthernetOf(frame) ? 1 : 0));
}

std::optional<tovreq::Ipv4> ParseIp(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return std::nullopt;
  tovreq::Ipv4 a{};
  for (int i = 0; i < 4; ++i) {
    const std::optional<uint32_t> v = WholeNumber(parts[i], 255);
    // WholeNumber alone would take up to ten digits, so this length test is what refuses "0001";
    // "001" still passes as 1.
    if (!v || parts[i].size() > 3) return std::nullopt;
    a[static_cast<size_t>(i)] = static_cast<uint8_t>(*v);
  }
  return a;
}

QString IpText(const tovreq::Ipv4& a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}
