// The remote-service (call-home) configuration: the record the call-home
// jobs read and write, what the library's frames offer the master console
// (frame card present, card usable, ethernet port), and the form of the
// "Remote Serviceability Configuration" dialog with its checks and its unit
// conversions (days and minutes on the form, milliseconds in the record).
// Value types and plain functions; no widgets.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/MurPxCfgSysData.h"
#include "commands/TovDebRequests.h"

/// Everything the library keeps about remote service, as read and written
/// item by item.
struct CallHomeRecord {
  bool callInDisabled = false;  ///< not shown; written back as read
  bool callHomeDisabled = false;
  uint32_t wtiSwitch = 0;          ///< the WTI power switch is installed
  uint32_t heartbeatDisabled = 0;  ///< heartbeat / ZANO / data call home off
  uint32_t masterConsole = 0;      ///< master console enabled
  tovreq::Ipv4 primaryIp{};
  tovreq::Ipv4 secondaryIp{};
  std::string account;
  std::string contactPhone;
  std::string companyName;
  std::string offshiftPhone;
  std::string primaryPhone;
  std::string password;  ///< never traced, never shown in clear
  std::string secondaryPhone;
  std::string switchPort;  ///< two characters at most, "2" to "16"
  std::string userId;
  std::string authMethod;
  uint32_t thresholdTimeoutMs = 0;
  uint32_t heartbeatIntervalMs = 0;
  tovreq::HostData consoleHost{};  ///< master console IP address, then subnet mask
  std::string consoleHostName;
  tovreq::ConsoleLibData consoleLib;  ///< library IP, frame, port (1 "a", 2 "b")
};

/// What each frame (index 0..15) offers the master console.
struct FrameCapabilities {
  std::array<bool, kMaxFrames> mccPresent{};  ///< its frame card 0x41 + index is active
  std::array<bool, kMaxFrames> cardUsable{};  ///< its card is not of type 1
  std::array<bool, kMaxFrames> ethernet{};    ///< it has an ethernet port
  /// Every card usable, nothing else known yet.
  static FrameCapabilities Initial();
  /// The ethernet entry of frame number 1..16 (false for any other number).
  bool EthernetOf(int frame) const;
};
/// Frame models with an ethernet port: K or R, any letter, then 2 (KA2,
/// KC2, RA2, RC2).
bool ModelHasEthernet(const std::string& model);
/// Frame card types that the capability tables distinguish.
inline constexpr uint8_t kCardTypeUnusable = 1;
inline constexpr uint8_t kCardTypeEthernet = 3;

/// The inputs of the dialog, in its order (focus targets of the checks).
enum class CallHomeField {
  None,
  HeartbeatInterval,
  ThresholdTimeout,
  Account,
  UserId,
  Password,
  PrimaryPhone,
  PrimaryIp,
  SecondaryPhone,
  SecondaryIp,
  AuthMethod,
  CompanyName,
  ContactPhone,
  OffshiftPhone,
  SwitchPort,
  ConsoleIp,
  ConsoleMask,
  ConsoleHostName,
  LibraryFrame,
  LibraryIp,
};

/// The dialog's contents as the engineer sees them: numbers and addresses
/// as entered text (an address may lack parts), days and minutes.
struct CallHomeForm {
  bool callHomeDisabled = false;
  bool heartbeatDisabled = false;
  bool wtiSwitch = false;
  bool masterConsole = false;
  QString heartbeatDays;
  QString thresholdMinutes;
  QString account;
  QString userId;
  QString password;
  QString primaryPhone;
  QString primaryIp;
  QString secondaryPhone;
  QString secondaryIp;
  QString authMethod;
  QString companyName;
  QString contactPhone;
  QString offshiftPhone;
  QString switchPort;
  QString consoleIp;
  QString consoleMask;
  QString consoleHostName;
  QString libraryFrame;
  QString libraryIp;
  int ethernetPort = 0;  ///< 0 "a", 1 "b"

  /// The text of a text or address field; nullptr for None.
  QString* Text(CallHomeField field);
  const QString* Text(CallHomeField field) const;
  bool operator==(const CallHomeForm&) const = default;
};

/// The most characters the dialog lets the engineer type into a text field
/// (0: an address or a number). The account takes only what the library's
/// record holds. A longer text read from the library is kept whole; the
/// checks refuse only what the library cannot store.
int CallHomeFieldLimit(CallHomeField field);
/// The largest whole days and minutes whose milliseconds fit 32 bits.
inline constexpr uint32_t kMaxHeartbeatDays = 49;
inline constexpr uint32_t kMaxThresholdMinutes = 71582;

/// What the checks on Submit need to know of the library.
struct CallHomeRules {
  FrameCapabilities caps = FrameCapabilities::Initial();
  int frameCount = 0;           ///< frames the library reports
  bool authMethodShown = true;  ///< from level "7200" on
};

/// A refused form: the warning to show and the field to put the focus on.
struct CallHomeProblem {
  CallHomeField field = CallHomeField::None;
  QString text;
  bool operator==(const CallHomeProblem&) const = default;
};

/// The checks of "Submit", in their order; the first that fails is
/// returned and the dialog stays open. Sets the ethernet port back to "a"
/// when the master console's frame has no ethernet port.
std::optional<CallHomeProblem> CheckCallHomeForm(CallHomeForm& form, const CallHomeRules& rules);

/// The form showing a record (milliseconds as whole days and minutes).
CallHomeForm FormFromRecord(const CallHomeRecord& record);
/// Copies a checked form into the record (days and minutes as
/// milliseconds; the port is the choice plus 1 for a frame with ethernet,
/// the choice alone otherwise). What the form does not show stays.
void ApplyForm(const CallHomeForm& form, const FrameCapabilities& caps, CallHomeRecord& record);

/// A dotted address with all four parts 0..255; nullopt otherwise.
std::optional<tovreq::Ipv4> ParseIp(const QString& text);
/// An address as the control shows it: "192.0.2.10".
QString IpText(const tovreq::Ipv4& address);
