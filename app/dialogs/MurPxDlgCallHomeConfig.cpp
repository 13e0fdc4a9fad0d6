/*
 * Presents the library's remote-service settings as a form of line edits, check boxes and two port
 * radio buttons. A "Call Home" column sits beside "Customer" and "Master Console" groups.
 * Construction builds one edit per kFields entry into edits_, shares out Alt letters and lays out
 * the groups. It then calls Show, which fills every widget from the request's form and runs
 * UpdatePorts to enable the port choice. Result reads the widgets back into a fresh CallHomeForm;
 * accept runs CheckCallHomeForm on it with the rules copied from the request, and then either
 * closes or returns the focus to the refused field.
 */
#include "app/dialogs/MurPxDlgCallHomeConfig.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <iterator>
#include <map>

#include "app/MurPxUi.h"
#include "app/dialogs/MurPxDlgSetting.h"

namespace {

using F = CallHomeField;

/// An address in four parts of 0..255, parts may be left blank while typing.
QValidator* IpValidator(QObject* parent) {
  // One part is 0..255 without leading zeros, or nothing: "255" and "7" match, "256" and "07" do
  // not. The whole pattern allows one to four parts, so "10.0." or an empty text passes while
  // typing.
  const QString part = QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?");
  return new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("^%1(\\.%1){0,3}$").arg(part)), parent);
}

// These five fields get the IP validator and a wider edit in AddEdit, instead of a length limit.
bool IsAddress(F f) {
  return f == F::PrimaryIp || f == F::SecondaryIp || f == F::ConsoleIp || f == F::ConsoleMask ||
         f == F::LibraryIp;
}

/// Texts of the labels and the accessible names of the edits.
struct FieldText {
  F field;
  const char* label;
  const char* accessible;
};
constexpr FieldText kFields[] = {
    {F::HeartbeatInterval, "Heartbeat Interval", "Heartbeat Interval (days)"},
    {F::ThresholdTimeout, "Threshold Timeout", "Threshold Timeout (minutes)"},
    {F::Account, "Account", "Account"},
    {F::UserId, "User ID", "User ID"},
    {F::Password, "Password", "Password"},
    {F::AuthMethod, "Authentication Method", "Authentication Method"},
    {F::PrimaryPhone, "Phone #", "Primary Phone #"},
    {F::PrimaryIp, "IP Address", "Primary IP Address"},
    {F::SecondaryPhone, "Phone #", "Secondary Phone #"},
    {F::SecondaryIp, "IP Address", "Secondary IP Address"},
    {F::CompanyName, "Company Name", "Company Name"},
    {F::ContactPhone, "Contact Phone #", "Contact Phone #"},
    {F::OffshiftPhone, "Offshift Phone #", "Offshift Phone #"},
    {F::SwitchPort, "Library Switch Port #", "Library Switch Port # (2-16)"},
    {F::ConsoleIp, "Master Console IP Address", "Master Console IP Address"},
    {F::ConsoleMask, "Master Console Subnet Mask", "Master Console Subnet Mask"},
    {F::ConsoleHostName, "Master Console Host Name", "Master Console Host Name"},
    {F::LibraryFrame, "Library Frame (decimal)", "Library Frame (decimal) (1-16)"},
    {F::LibraryIp, "Library IP Address", "Library IP Address"},
};

// This is a linear search of kFields; a field not listed there falls back to the first entry's
// texts.
const FieldText& TextOf(F f) {
  for (const FieldText& t : kFields) {
    if (t.field == f) return t;
  }
  return kFields[0];
}

}  // namespace

CMurPxDlgCallHomeConfig::CMurPxDlgCallHomeConfig(const CallHomeConfigRequest& request, QWidget* parent)
    : QDialog(parent), rules_(request.rules) {
  setObjectName(QStringLiteral("callHomeConfigDialog"));
  setWindowTitle(QString::fromLatin1(CallHomeConfigRequest::kDialog));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // Alt letters, one place each: the radio buttons "a" and "b", "Submit"
  // and "Cancel" keep theirs; the labels and check boxes share out the rest
  // in the order they are seen. There are more of them than free letters,
  // so the last few go without one (Tab still reaches them).
  const char* const kChecks[] = {"Disable Call Home", "Disable Heart Beat/ZANO/Data Call Home",
                                 "WTI Switch Installed", "Enable Master Console"};
  const F kSeen[] = {F::HeartbeatInterval, F::ThresholdTimeout, F::Account,       F::UserId,
                     F::Password,          F::AuthMethod,       F::PrimaryPhone,  F::PrimaryIp,
                     F::SecondaryPhone,    F::SecondaryIp,      F::CompanyName,   F::ContactPhone,
                     F::OffshiftPhone,     F::SwitchPort,       F::ConsoleIp,     F::ConsoleMask,
                     F::ConsoleHostName,   F::LibraryFrame,     F::LibraryIp};
  // texts holds the two top check boxes, then the 19 labels of kSeen, then the two bottom check
  // boxes, and marked follows the same order. So marked[0] and marked[1] are the top boxes, and
  // marked[i + 2] is kSeen[i]'s label (LibraryIp, i = 18, is marked[20]). The last two, marked[21]
  // and marked[22], are the bottom boxes.
  QStringList texts;
  for (const char* c : {kChecks[0], kChecks[1]}) texts << QString::fromLatin1(c);
  for (F f : kSeen) texts << QString::fromLatin1(TextOf(f).label);
  for (const char* c : {kChecks[2], kChecks[3]}) texts << QString::fromLatin1(c);
  const QStringList marked = WithMnemonics(texts, QStringLiteral("absc"));
  // Marked texts are looked up by the plain check box text and by field. The strings later passed
  // to check() must therefore equal the kChecks entries exactly, since map::at throws on a miss.
  std::map<QString, QString> checkText;
  std::map<F, QString> labelText;
  checkText[texts[0]] = marked[0];
  checkText[texts[1]] = marked[1];
  for (size_t i = 0; i < std::size(kSeen); ++i) labelText[kSeen[i]] = marked[static_cast<qsizetype>(i) + 2];
  checkText[texts[texts.size() - 2]] = marked[marked.size() - 2];
  checkText[texts[texts.size() - 1]] = marked[marked.size() - 1];
  // label() needs the field's edit to be in edits_ already (map::at). The AddEdit loop below runs
  // before any label is made, which ensures this.
  auto label = [&](F f) {
    auto* l = new QLabel(labelText.at(f), this);
    l->setBuddy(edits_.at(f));
    return l;
  };
  auto check = [&](const char* text) {
    auto* b = new QCheckBox(checkText.at(QString::fromLatin1(text)), this);
    b->setAccessibleName(QString::fromLatin1(text));
    return b;
  };
  auto unit = [&](const char* text) { return new QLabel(QString::fromLatin1(text), this); };
  // Every field gets its edit here, empty; Show fills in the texts at the end. CallHomeFieldLimit
  // gives the length limit, which AddEdit ignores for address fields.
  for (const FieldText& t : kFields) AddEdit(t.field, QString(), CallHomeFieldLimit(t.field));
  Edit(F::Password)->setEchoMode(QLineEdit::Password);
  for (F f : {F::HeartbeatInterval, F::ThresholdTimeout}) {
    // The edit accepts up to five digits, or nothing while typing; the 80-pixel width fits that.
    Edit(f)->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{0,5}$")), this));
    Edit(f)->setMaximumWidth(80);
  }
  for (F f : {F::SwitchPort, F::LibraryFrame}) Edit(f)->setMaximumWidth(48);

  // Call home.
  auto* callHome = new QGroupBox(QStringLiteral("Call Home"), this);
  auto* ch = new QGridLayout(callHome);
  callHomeDisabled_ = check("Disable Call Home");
  heartbeatDisabled_ = check("Disable Heart Beat/ZANO/Data Call Home");
  ch->addWidget(callHomeDisabled_, 0, 0, 1, 5);
  ch->addWidget(heartbeatDisabled_, 1, 0, 1, 5);
  int row = 2;
  // The grid has five columns so the Primary/Secondary rows fit: name, phone label, phone edit, IP
  // label, IP edit. Plain rows span the label over columns 0-1, and the edit (with an optional
  // unit label) over columns 2-4.
  auto addRow = [&](F f, const char* after = nullptr) {
    ch->addWidget(label(f), row, 0, 1, 2);
    if (after) {
      auto* h = new QHBoxLayout;
      h->addWidget(Edit(f));
      h->addWidget(unit(after));
      h->addStretch();
      ch->addLayout(h, row, 2, 1, 3);
    } else {
      ch->addWidget(Edit(f), row, 2, 1, 3);
    }
    ++row;
  };
  addRow(F::HeartbeatInterval, "days");
  addRow(F::ThresholdTimeout, "minutes");
  addRow(F::Account);
  addRow(F::UserId);
  addRow(F::Password);
  // The authentication label is kept in a variable so it can be hidden below together with its
  // edit.
  QLabel* authLabel = label(F::AuthMethod);
  ch->addWidget(authLabel, row, 0, 1, 2);
  ch->addWidget(Edit(F::AuthMethod), row++, 2, 1, 3);
  for (auto [name, phone, ip] : {std::tuple{"Primary", F::PrimaryPhone, F::PrimaryIp},
                                 std::tuple{"Secondary", F::SecondaryPhone, F::SecondaryIp}}) {
    ch->addWidget(new QLabel(QString::fromLatin1(name), this), row, 0);
    ch->addWidget(label(phone), row, 1);
    ch->addWidget(Edit(phone), row, 2);
    ch->addWidget(label(ip), row, 3);
    ch->addWidget(Edit(ip), row++, 4);
  }
  // Only the two edit columns grow. The row after the last one takes the spare height, so the rows
  // stay at the top.
  ch->setColumnStretch(2, 1);
  ch->setColumnStretch(4, 1);
  ch->setRowStretch(row, 1);
  // Below the level that has it, the authentication method is neither read nor written.
  authLabel->setVisible(rules_.authMethodShown);
  Edit(F::AuthMethod)->setVisible(rules_.authMethodShown);

  // The customer.
  auto* customer = new QGroupBox(QStringLiteral("Customer"), this);
  auto* cu = new QGridLayout(customer);
  row = 0;
  for (F f : {F::CompanyName, F::ContactPhone, F::OffshiftPhone}) {
    cu->addWidget(label(f), row, 0);
    cu->addWidget(Edit(f), row++, 1, 1, 2);
  }
  wtiSwitch_ = check("WTI Switch Installed");
  cu->addWidget(wtiSwitch_, row++, 0, 1, 3);
  cu->addWidget(label(F::SwitchPort), row, 0);
  cu->addWidget(Edit(F::SwitchPort), row, 1);
  cu->addWidget(unit("(2-16)"), row++, 2);
  cu->setColumnStretch(2, 1);

  // The master console.
  auto* console = new QGroupBox(QStringLiteral("Master Console"), this);
  auto* mc = new QGridLayout(console);
  masterConsole_ = check("Enable Master Console");
  mc->addWidget(masterConsole_, 0, 0, 1, 3);
  row = 1;
  for (F f : {F::ConsoleIp, F::ConsoleMask, F::ConsoleHostName}) {
    mc->addWidget(label(f), row, 0);
    mc->addWidget(Edit(f), row++, 1, 1, 2);
  }
  mc->addWidget(label(F::LibraryFrame), row, 0);
  mc->addWidget(Edit(F::LibraryFrame), row, 1);
  mc->addWidget(unit("(1-16)"), row++, 2);
  mc->addWidget(label(F::LibraryIp), row, 0);
  mc->addWidget(Edit(F::LibraryIp), row++, 1, 1, 2);
  portA_ = new QRadioButton(QStringLiteral("&a"), this);
  portB_ = new QRadioButton(QStringLiteral("&b"), this);
  portA_->setAccessibleName(QStringLiteral("Ethernet Port Number a"));
  portB_->setAccessibleName(QStringLiteral("Ethernet Port Number b"));
  auto* ports = new QHBoxLayout;
  ports->addWidget(portA_);
  ports->addWidget(portB_);
  ports->addStretch();
  mc->addWidget(new QLabel(QStringLiteral("Ethernet Port Number"), this), row, 0);
  mc->addLayout(ports, row++, 1, 1, 2);
  mc->setColumnStretch(2, 1);
  // Keeps the port buttons' enabled state in step with the frame number as it is typed.
  connect(Edit(F::LibraryFrame), &QLineEdit::textChanged, this, &CMurPxDlgCallHomeConfig::UpdatePorts);

  auto* buttons = new QDialogButtonBox(this);
  // Submit is the default button, so Enter in an edit submits. accepted runs this class's accept,
  // which checks the form first.
  QPushButton* submit = buttons->addButton(QStringLiteral("&Submit"), QDialogButtonBox::AcceptRole);
  submit->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMurPxDlgCallHomeConfig::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* columns = new QHBoxLayout;
  columns->addWidget(callHome, 3);
  auto* right = new QVBoxLayout;
  right->addWidget(customer);
  right->addWidget(console);
  right->addStretch();
  columns->addLayout(right, 2);
  auto* v = new QVBoxLayout(this);
  v->addLayout(columns);
  v->addWidget(buttons);
  v->setSizeConstraint(QLayout::SetFixedSize);

  // Show runs last, once every widget it fills exists. The requested focus must name a field that
  // has an edit, since Edit uses map::at; None puts the focus on the first check box.
  Show(request.form);
  if (request.focus != F::None) {
    QLineEdit* e = Edit(request.focus);
    e->setFocus();
    e->selectAll();
  } else {
    callHomeDisabled_->setFocus();
  }
}

// The object name and the accessible name both come from the accessible text, e.g. "Heartbeat
// Interval (days)". A limit of zero or less leaves the edit's default maximum length.
QLineEdit* CMurPxDlgCallHomeConfig::AddEdit(CallHomeField field, const QString& text, int limit) {
  auto* e = new QLineEdit(text, this);
  e->setObjectName(QString::fromLatin1(TextOf(field).accessible));
  e->setAccessibleName(QString::fromLatin1(TextOf(field).accessible));
  if (IsAddress(field)) {
    e->setValidator(IpValidator(e));
    e->setMinimumWidth(130);
  } else if (limit > 0) {
    e->setMaxLength(limit);
  }
  edits_[field] = e;
  return e;
}

void CMurPxDlgCallHomeConfig::Show(const CallHomeForm& form) {
  callHomeDisabled_->setChecked(form.callHomeDisabled);
  heartbeatDisabled_->setChecked(form.heartbeatDisabled);
  wtiSwitch_->setChecked(form.wtiSwitch);
  masterConsole_->setChecked(form.masterConsole);
  // Each edit's text comes from form.Text(field); Result writes through the same accessor.
  for (auto& [field, edit] : edits_) {
    const QString text = *form.Text(field);
    // A longer text from the library is shown whole (the check on Submit
    // refuses it), never cut behind the engineer's back.
    if (edit->maxLength() < text.size()) edit->setMaxLength(static_cast<int>(text.size()));
    edit->setText(text);
  }
  (form.ethernetPort == 1 ? portB_ : portA_)->setChecked(true);
  // The explicit call is needed because setText emits textChanged only when the frame text
  // actually changes. Without it, an empty frame shown over an empty edit would leave the ports'
  // state unset.
  UpdatePorts();
}

void CMurPxDlgCallHomeConfig::UpdatePorts() {
  bool ok = false;
  // An empty or non-numeric frame leaves ok false and disables both buttons. "3" enables them only
  // when rules_.caps.EthernetOf(3) is true.
  const int frame = Edit(F::LibraryFrame)->text().toInt(&ok);
  const bool ethernet = ok && rules_.caps.EthernetOf(frame);
  portA_->setEnabled(ethernet);
  portB_->setEnabled(ethernet);
}

// The form is built fresh from the widgets. Even a disabled port choice reports whichever button
// is checked: 1 for "b", otherwise 0.
CallHomeForm CMurPxDlgCallHomeConfig::Result() const {
  CallHomeForm f;
  f.callHomeDisabled = callHomeDisabled_->isChecked();
  f.heartbeatDisabled = heartbeatDisabled_->isChecked();
  f.wtiSwitch = wtiSwitch_->isChecked();
  f.masterConsole = masterConsole_->isChecked();
  for (const auto& [field, edit] : edits_) *f.Text(field) = edit->text();
  f.ethernetPort = portB_->isChecked() ? 1 : 0;
  return f;
}

void CMurPxDlgCallHomeConfig::accept() {
  CallHomeForm form = Result();
  // On a refusal the dialog stays open. The warning gives the problem's text, and the field it
  // names gets the focus with its text selected.
  if (const std::optional<CallHomeProblem> problem = CheckCallHomeForm(form, rules_)) {
    QMessageBox::warning(this, kBoxCaption, problem->text);
    QLineEdit* e = Edit(problem->field);
    e->setFocus();
    e->selectAll();
    return;
  }
  // The check may have set the port back to "a".
  (form.ethernetPort == 1 ? portB_ : portA_)->setChecked(true);
  QDialog::accept();
}
