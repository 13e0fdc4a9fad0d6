// "Communications Port Properties": the serial device and its line
// parameters, edited on a copy of the settings.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "app/MurPxSettings.h"

class QComboBox;

/// The serial devices present on this machine, in a stable order:
/// /dev/ttyS* that have a UART behind them, /dev/ttyUSB*, /dev/ttyACM* and
/// the links in /dev/serial/by-id.
QStringList PresentSerialDevices();

class CMurPxDlgCommProperties final : public QDialog {
  Q_OBJECT
 public:
  /// Shows the settings' values; the devices listed are those present plus
  /// the configured one. GUI thread.
  CMurPxDlgCommProperties(const ToolSettings& settings, QWidget* parent,
                          const QStringList& devices = PresentSerialDevices());

  /// The settings with the dialog's values (meaningful after OK).
  ToolSettings Result() const;

  QComboBox* PortCombo() const { return port_; }
  QComboBox* SpeedCombo() const { return speed_; }
  QComboBox* DataBitsList() const { return dataBits_; }
  QComboBox* StopBitsList() const { return stopBits_; }
  QComboBox* ParityList() const { return parity_; }

  /// OK: refuses a speed SpeedProblem finds fault with (told, the dialog
  /// stays open with the speed selected), else accepts.
  void accept() override;
  /// How a refusal is told (a warning box by default; tests capture it).
  std::function<void(const QString&)> tell;

 private:
  ToolSettings settings_;
  QComboBox* port_;
  QComboBox* speed_;
  QComboBox* dataBits_;
  QComboBox* stopBits_;
  QComboBox* parity_;
};

/// Why a speed text cannot be used, naming it; empty for a whole number of
/// baud (blanks around it allowed) that the serial ports support.
QString SpeedProblem(const QString& text);

/// The speed text as a number: leading decimal digits (after blanks and a
/// sign), 0 when there are none.
int32_t SpeedFromText(const QString& text);
