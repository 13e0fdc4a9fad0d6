/*
 * Finds the serial devices present and offers them, with the line parameters, for editing a copy
 * of the tool settings. PresentSerialDevices scans /dev and sysfs. SpeedProblem judges the speed
 * text when OK is pressed, and SpeedFromText converts it in Result. Result returns the copy with
 * the dialog's values written over it.
 */
#include "app/dialogs/MurPxDlgCommProperties.h"

#include <QCollator>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "platform/Serial.h"

namespace {

// These are only the offered choices. The speed box is editable, so any text can come back, and
// SpeedProblem judges it.
const QStringList kSpeeds = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",  "14400",
                             "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
// The data bits list is indexed by byteSize - 4; the stop bits and parity lists are indexed by the
// stored value itself.
const QStringList kDataBits = {"4", "5", "6", "7", "8"};
const QStringList kStopBits = {"1", "1.5", "2"};
const QStringList kParity = {"None", "Odd", "Even", "Mark", "Space"};

QStringList Sorted(QStringList list) {
  QCollator c;
  // Numeric mode compares digit runs by value, so ttyS2 comes before ttyS10.
  c.setNumericMode(true);
  std::sort(list.begin(), list.end(), [&](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
  return list;
}

// Every /dev/ttyS* exists whether or not a UART is fitted; sysfs says which
// ones have one (type 0 means no port).
bool HasUart(const QString& name) {
  QFile type(QStringLiteral("/sys/class/tty/%1/type").arg(name));
  // A missing or unreadable type file counts as no UART.
  if (!type.open(QIODevice::ReadOnly)) return false;
  return type.readAll().trimmed() != "0";
}

}  // namespace

QStringList PresentSerialDevices() {
  QStringList out;
  QDir dev(QStringLiteral("/dev"));
  QStringList uarts;
  // QDir::System is needed to list device nodes, which are not regular files.
  for (const QString& n : dev.entryList({QStringLiteral("ttyS*")}, QDir::System | QDir::Files)) {
    if (HasUart(n)) uarts << QStringLiteral("/dev/") + n;
  }
  out << Sorted(uarts);
  // Each group is sorted on its own, and the groups keep their order: UARTs, USB adapters, ACM
  // devices, then the by-id links.
  for (const char* pattern : {"ttyUSB*", "ttyACM*"}) {
    QStringList found;
    for (const QString& n : dev.entryList({QString::fromLatin1(pattern)}, QDir::System | QDir::Files)) {
      found << QStringLiteral("/dev/") + n;
    }
    out << Sorted(found);
  }
  QDir byId(QStringLiteral("/dev/serial/by-id"));
  QStringList links;
  for (const QString& n : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    links << byId.filePath(n);
  }
  out << Sorted(links);
  return out;
}

QString SpeedProblem(const QString& text) {
  const QString t = text.trimmed();
  // Only ASCII digits count. An empty text, a sign, a decimal point or an inner blank gets the
  // "not a whole number" message: "9600.0" fails there, " 9600 " does not.
  bool digits = !t.isEmpty();
  for (QChar c : t) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  const QString range = QStringLiteral("Enter a speed from %1 to %2 baud, for example 115200.")
                            .arg(plat::kSerialSlowestSpeed)
                            .arg(plat::kSerialFastestSpeed);
  if (!digits) {
    return QStringLiteral("The connection speed \"%1\" is not a whole number of baud. %2").arg(t, range);
  }
  bool ok = false;
  const qulonglong baud = t.toULongLong(&ok);
  // A number too large for 64 bits (ok false) or above 32 bits, such as "5000000000", gets the
  // "not supported" message. So does any value that plat::SerialSpeedSupported refuses.
  if (!ok || baud > UINT32_MAX || !plat::SerialSpeedSupported(static_cast<uint32_t>(baud))) {
    return QStringLiteral("The connection speed %1 baud is not supported by this computer's serial "
                          "ports. %2")
        .arg(t, range);
  }
  // An empty string means the speed can be used.
  return {};
}

int32_t SpeedFromText(const QString& text) {
  const QByteArray b = text.toLatin1();
  // strtol skips leading blanks, takes an optional sign and stops at the first non-digit: "115200
  // baud" gives 115200, "fast" gives 0.
  return static_cast<int32_t>(std::strtol(b.constData(), nullptr, 10));
}

CMurPxDlgCommProperties::CMurPxDlgCommProperties(const ToolSettings& settings, QWidget* parent,
                                                 const QStringList& devices)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("commPropertiesDialog"));
  setWindowTitle(QStringLiteral("Communications Port Properties"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  port_ = new QComboBox(this);
  port_->setEditable(true);
  port_->setObjectName(QStringLiteral("commPort"));
  QStringList items = devices;
  // The configured port is put first when the scan did not find it, so it stays in the list.
  if (!settings.port.isEmpty() && !items.contains(settings.port)) items.prepend(settings.port);
  // Without any device present, offer the usual USB adapter's name.
  if (items.isEmpty()) items << QStringLiteral("/dev/ttyUSB0");
  port_->addItems(items);
  // The shown text is the configured port, or the first listed device when none is configured.
  port_->setEditText(settings.port.isEmpty() ? items.first() : settings.port);
  // Room for the long /dev/serial/by-id names; the full name is in the tip.
  port_->setMinimumContentsLength(44);
  port_->setToolTip(port_->currentText());
  // The tooltip follows the port text as it changes, so a long by-id name can be read in full.
  connect(port_, &QComboBox::currentTextChanged, port_, &QComboBox::setToolTip);

  speed_ = new QComboBox(this);
  speed_->setEditable(true);
  speed_->setObjectName(QStringLiteral("connectionSpeed"));
  speed_->addItems(kSpeeds);
  // The stored speed is shown as text even when it is not one of the listed speeds.
  speed_->setEditText(QString::number(settings.portSpeed));

  dataBits_ = new QComboBox(this);
  dataBits_->setObjectName(QStringLiteral("dataBits"));
  dataBits_->addItems(kDataBits);
  // A byteSize of 8 selects index 4 ("8"). A value outside 4..8 gives -1, no selection, which
  // Result treats as keeping the old value.
  dataBits_->setCurrentIndex(settings.byteSize - 4 >= 0 && settings.byteSize - 4 < kDataBits.size()
                                 ? settings.byteSize - 4
                                 : -1);
  stopBits_ = new QComboBox(this);
  stopBits_->setObjectName(QStringLiteral("stopBits"));
  stopBits_->addItems(kStopBits);
  stopBits_->setCurrentIndex(settings.stopBits >= 0 && settings.stopBits < kStopBits.size()
                                 ? settings.stopBits
                                 : -1);
  parity_ = new QComboBox(this);
  parity_->setObjectName(QStringLiteral("parity"));
  parity_->addItems(kParity);
  parity_->setCurrentIndex(settings.parity < kParity.size() ? settings.parity : -1);

  auto* top = new QFormLayout;
  auto* portLabel = new QLabel(QStringLiteral("Comm &Port:"), this);
  portLabel->setBuddy(port_);
  auto* speedLabel = new QLabel(QStringLiteral("Connection &Speed:"), this);
  speedLabel->setBuddy(speed_);
  top->addRow(portLabel, port_);
  top->addRow(speedLabel, speed_);

  auto* prefs = new QGroupBox(QStringLiteral("Connection Preferences"), this);
  auto* form = new QFormLayout(prefs);
  auto* dataLabel = new QLabel(QStringLiteral("&Data Bits:"), prefs);
  dataLabel->setBuddy(dataBits_);
  auto* stopLabel = new QLabel(QStringLiteral("S&top Bits:"), prefs);
  stopLabel->setBuddy(stopBits_);
  auto* parityLabel = new QLabel(QStringLiteral("P&arity:"), prefs);
  parityLabel->setBuddy(parity_);
  form->addRow(dataLabel, dataBits_);
  form->addRow(stopLabel, stopBits_);
  form->addRow(parityLabel, parity_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // This is the default refusal report. A caller can replace tell; an empty one leaves the refusal
  // silent, but the dialog still stays open.
  tell = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addWidget(prefs);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

void CMurPxDlgCommProperties::accept() {
  const QString problem = SpeedProblem(speed_->currentText());
  if (!problem.isEmpty()) {
    if (tell) tell(problem);
    speed_->setFocus();
    speed_->lineEdit()->selectAll();
    return;
  }
  QDialog::accept();
}

ToolSettings CMurPxDlgCommProperties::Result() const {
  // Starting from the copy carries over every setting this dialog does not show.
  ToolSettings s = settings_;
  // Only the port text is trimmed here; for the speed, strtol already skips leading blanks.
  s.port = port_->currentText().trimmed();
  s.portSpeed = SpeedFromText(speed_->currentText());
  // A list left without a selection keeps the value it was opened with.
  if (dataBits_->currentIndex() >= 0) s.byteSize = static_cast<uint8_t>(dataBits_->currentIndex() + 4);
  if (stopBits_->currentIndex() >= 0) s.stopBits = stopBits_->currentIndex();
  if (parity_->currentIndex() >= 0) s.parity = static_cast<uint8_t>(parity_->currentIndex());
  return s;
}
