// The dialogs of the library setting procedures ("Enable KIRT", "Inventory
// Checksum", "Jiggle ERP Settings", "Library Serial Number Length",
// "Accessor Gain Setting" ...): the request's lines, its check boxes or its
// choice, the current value, and the accepting and rejecting buttons.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "app/MurPxRequests.h"

class QAbstractButton;
class QPushButton;

class CMurPxDlgSetting final : public QDialog {
  Q_OBJECT
 public:
  CMurPxDlgSetting(const SettingDialogRequest& request, QWidget* parent);
  /// The state of every option.
  std::vector<bool> Result() const;

  QAbstractButton* Option(size_t index) const { return options_.at(index); }
  QPushButton* AcceptButton() const { return accept_; }
  QPushButton* RejectButton() const { return reject_; }

 private:
  std::vector<QAbstractButton*> options_;
  QPushButton* accept_;
  QPushButton* reject_;
};

/// text with "&" before its first letter or digit not in used (which it
/// extends); without a mnemonic when every one is taken (a letter that
/// led to two places would only cycle between them).
QString WithMnemonic(const QString& text, QString& used);
/// Mnemonics for many texts at once, each letter or digit used once and
/// none of reserved: as many texts as can be get one (earlier letters of a
/// text and earlier texts preferred), the rest none. "&" in the texts is
/// escaped.
QStringList WithMnemonics(const QStringList& texts, const QString& reserved);
