/*
 * Builds a settings dialog from a SettingDialogRequest: text lines, options shown as radio buttons
 * (exclusive) or check boxes, an optional bold current-value row, and accept and reject buttons.
 * WithMnemonic gives each option label and the accept text a shortcut letter not yet taken,
 * tracked in the shared used string. An option with a separate checked label swaps its text as it
 * is toggled. In exclusive mode accept is enabled only while an option is checked. Result returns
 * each option's checked state in request order.
 */
#include "app/dialogs/MurPxDlgSetting.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <set>

// Doubles any ampersand so it shows literally, then marks the first letter or digit whose lower
// case is not in used, and adds it to used. For example, "Auto" with used "a" gives "A&uto", and
// used becomes "au". When every character is taken, the text comes back without a mnemonic.
QString WithMnemonic(const QString& text, QString& used) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    const QChar c = escaped[i].toLower();
    if (!c.isLetterOrNumber() || used.contains(c)) continue;
    used += c;
    return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
  }
  return escaped;
}

// Matches each text to a distinct free character. When a text's character is owned, it tries to
// move the owner to another character; tried keeps one attempt from revisiting a character. For
// example, "ab" then "a": "ab" first takes a, then "a" displaces it onto b, giving "a&b" and "&a".
// Reserved characters are never assigned.
QStringList WithMnemonics(const QStringList& texts, const QString& reserved) {
  // The largest matching of texts to free characters (augmenting paths).
  QStringList escaped = texts;
  for (QString& t : escaped) t.replace(QLatin1Char('&'), QLatin1String("&&"));
  std::map<QChar, qsizetype> owner;  // character -> text
  std::vector<qsizetype> at(static_cast<size_t>(texts.size()), -1);  // text -> index of its character
  std::function<bool(qsizetype, std::set<QChar>&)> place = [&](qsizetype t, std::set<QChar>& tried) {
    const QString& text = escaped[t];
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i].toLower();
      if (!c.isLetterOrNumber() || reserved.contains(c, Qt::CaseInsensitive) || !tried.insert(c).second) continue;
      auto it = owner.find(c);
      if (it == owner.end() || place(it->second, tried)) {
        owner[c] = t;
        at[static_cast<size_t>(t)] = i;
        return true;
      }
    }
    return false;
  };
  for (qsizetype t = 0; t < escaped.size(); ++t) {
    std::set<QChar> tried;
    place(t, tried);
  }
  QStringList out;
  for (qsizetype t = 0; t < escaped.size(); ++t) {
    // A value of -1 means the text was never matched, so it gets no mnemonic.
    const qsizetype i = at[static_cast<size_t>(t)];
    // A text displaced along a path keeps the character it was given last.
    const bool own = i >= 0 && owner[escaped[t][i].toLower()] == t;
    out << (own ? escaped[t].left(i) + QLatin1Char('&') + escaped[t].mid(i) : escaped[t]);
  }
  return out;
}

CMurPxDlgSetting::CMurPxDlgSetting(const SettingDialogRequest& r, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("settingDialog"));
  setWindowTitle(r.caption);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* v = new QVBoxLayout(this);
  for (const QString& line : r.lines) {
    auto* l = new QLabel(line, this);
    l->setWordWrap(true);
    l->setMinimumWidth(360);
    v->addWidget(l);
  }

  QString used;
  auto* group = new QButtonGroup(this);
  group->setExclusive(r.exclusive);
  for (const SettingDialogRequest::Option& o : r.options) {
    QAbstractButton* b = nullptr;
    if (r.exclusive) {
      b = new QRadioButton(this);
    } else {
      b = new QCheckBox(this);
    }
    // Both labels start from the same used set, so one button's two texts may share a letter. For
    // example, "On" and "Off" with nothing used become "&On" and "&Off", and only o is added.
    const QString before = used;
    const QString label = WithMnemonic(o.label, used);
    QString checkedLabel = label;
    if (!o.checkedLabel.isEmpty()) {
      QString again = before;
      checkedLabel = WithMnemonic(o.checkedLabel, again);
      used += again.mid(before.size());
    }
    // The text shown first follows the initial state.
    b->setText(o.checked ? checkedLabel : label);
    b->setChecked(o.checked);
    // No accessible name of its own: it is heard by the text it shows now.
    if (checkedLabel != label) {
      // The swap is connected only when the two texts differ.
      connect(b, &QAbstractButton::toggled, b,
              [b, label, checkedLabel](bool on) { b->setText(on ? checkedLabel : label); });
    }
    group->addButton(b);
    options_.push_back(b);
    v->addWidget(b);
  }

  // The current-value row appears only when the request names it.
  if (!r.currentLabel.isEmpty()) {
    auto* row = new QHBoxLayout;
    auto* value = new QLabel(r.currentValue, this);
    value->setObjectName(QStringLiteral("currentValue"));
    // Heard as the value it shows, described by the line's label.
    value->setAccessibleDescription(r.currentLabel.trimmed());
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    row->addWidget(new QLabel(r.currentLabel.trimmed(), this));
    row->addWidget(value);
    row->addStretch();
    v->addLayout(row);
  }

  auto* buttons = new QDialogButtonBox(this);
  // The accept text takes a letter not claimed by any option, while the reject text is used
  // exactly as given.
  accept_ = buttons->addButton(WithMnemonic(r.acceptText, used), QDialogButtonBox::AcceptRole);
  reject_ = buttons->addButton(r.rejectText, QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Where the button itself is the change, Enter only closes.
  (r.options.empty() ? reject_ : accept_)->setDefault(true);
  if (r.exclusive) {
    // In exclusive mode, accept is enabled only while some option is checked; the call just below
    // sets the starting state.
    auto update = [this] {
      bool any = false;
      for (QAbstractButton* b : options_) any = any || b->isChecked();
      accept_->setEnabled(any);
    };
    connect(group, &QButtonGroup::buttonToggled, this, update);
    update();
  }
  v->addWidget(buttons);
  // Keeps the dialog at least 300 pixels wide even with short texts.
  v->addStrut(300);
  v->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns one entry per option, in request order.
std::vector<bool> CMurPxDlgSetting::Result() const {
  std::vector<bool> states;
  for (QAbstractButton* b : options_) states.push_back(b->isChecked());
  return states;
}
