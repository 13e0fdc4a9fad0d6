/*
 * Shows one NVRAM structure at a time as a tree of sections, a list of decoded lines and an
 * editable grid of its bytes. The bytes come either from a backup file, held whole in image_, or
 * from a library node, held per structure in libraryBytes_. ShowStructure rebuilds the section
 * tree and calls ShowSection, which points RawModel at the chosen byte range; RefreshParsed then
 * decodes lines_ for ParsedModel. Both models read dialog state directly: RawModel through a raw
 * pointer into the byte buffer, ParsedModel through a reference to lines_. Each model must
 * therefore be reset before that state is replaced or destroyed. Choosing a parsed line marks its
 * bytes in green, choosing a byte marks the line that holds it, and editing a byte re-decodes the
 * lines.
 */
#include "app/dialogs/MurPxDlgMemoryValidationCorrection.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "app/MurPxCfgSysData.h"
#include "app/MurPxLevels.h"
#include "app/MurPxUi.h"
#include "app/dialogs/MurPxDlgKeyboard.h"
#include "commands/nvram/NvramBackupFile.h"
#include "formats/NvramLayout.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"

namespace {

// Bytes a line of the parsed view shows, and the line a byte belongs to, are
// drawn as white text on green.
const QColor kMarkBackground(0x00, 0x82, 0x00);
const QColor kMarkText(Qt::white);
// Column 0 of the raw grid is the offset; columns 1 to 8 hold the bytes of one row.
constexpr int kBytesPerRow = 8;

constexpr char kVerification[] = " Memory Verification";

// Passes the length explicitly, so every byte of the string converts, including any zero bytes.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

/// The one-byte editor of a raw cell: up to two hexadecimal digits, shown
/// over the cell with its text selected.
class HexByteDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("byteEditor"));
    edit->setAccessibleName(QStringLiteral("Byte value"));
    edit->setMaxLength(2);
    edit->setAlignment(Qt::AlignCenter);
    // Zero to two hex digits are accepted, so an empty editor is valid; RawModel::setData stores
    // empty text as 0.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), edit));
    return edit;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* edit = static_cast<QLineEdit*>(editor);
    edit->setText(index.data(Qt::EditRole).toString());
    edit->selectAll();
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Hands over the raw text; RawModel::setData does the hex parsing and the range check.
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
  }
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // A little taller than the cell, so the digits are not cut.
    editor->setGeometry(option.rect.adjusted(0, -2, 0, 3));
  }
};

}  // namespace

// --- the raw view ----------------------------------------------------------------------

/// Rows of eight bytes of the shown range: the NVRAM offset of the row's
/// first byte, then the bytes. Byte cells are editable.
class CMurPxDlgMemoryValidationCorrection::RawModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  /// Called with the byte's index within the structure after an edit changed it.
  std::function<void(uint32_t)> onEdited;

  // bytes must point at the structure's first byte and stay valid while shown; range selects the
  // part within the structure. Any mark is dropped along with the old contents.
  void Show(uint8_t* bytes, uint32_t nvramOffset, tovmem::ByteRange range) {
    beginResetModel();
    bytes_ = bytes;
    nvramOffset_ = nvramOffset;
    range_ = range;
    markFirst_ = -1;
    markCount_ = 0;
    endResetModel();
  }
  // A null buffer makes rowCount 0 and every data() call empty.
  void Clear() { Show(nullptr, 0, {}); }
  /// Marks the bytes [first, first + count) of the structure (first -1: none).
  void Mark(int64_t first, uint32_t count) {
    markFirst_ = first;
    markCount_ = count;
    // Repaints every byte cell, because the old and new marks may lie anywhere in the grid.
    if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, kBytesPerRow));
  }
  /// The cell of a byte of the structure; invalid when it is not shown.
  QModelIndex CellOf(uint32_t byte) const {
    // For example, with range.first 16 the byte 27 gives k = 11, which is row 1, column 1 + 3 = 4.
    if (bytes_ == nullptr || byte < range_.first || byte >= range_.first + range_.count) return {};
    const uint32_t k = byte - range_.first;
    return index(static_cast<int>(k / kBytesPerRow), 1 + static_cast<int>(k % kBytesPerRow));
  }
  /// The byte of a cell (its index within the structure); -1 for the offset
  /// column and the empty cells of a last row.
  int64_t ByteOf(const QModelIndex& i) const {
    if (bytes_ == nullptr || !i.isValid() || i.column() < 1) return -1;
    // This inverts CellOf: row 1, column 4 gives k = 11, which is byte 27 when range.first is 16.
    // With range.count 10, row 1, column 3 gives k = 10, which is past the range, so -1.
    const uint32_t k = static_cast<uint32_t>(i.row()) * kBytesPerRow + static_cast<uint32_t>(i.column() - 1);
    return k < range_.count ? static_cast<int64_t>(range_.first + k) : -1;
  }
  void Refresh() {
    if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, kBytesPerRow));
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid() || bytes_ == nullptr) return 0;
    // Rounds up so a partial last row is shown: 10 bytes make 2 rows, and 0 bytes make none.
    return static_cast<int>((range_.count + kBytesPerRow - 1) / kBytesPerRow);
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1 + kBytesPerRow; }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
      // Byte columns are headed 01 to 08.
      return section == 0 ? QStringLiteral("Offset") : QStringLiteral("%1").arg(section, 2, 10, QLatin1Char('0'));
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid() || bytes_ == nullptr) return {};
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (i.column() == 0) {
      if (role != Qt::DisplayRole) return {};
      // The address of the row's first byte in NVRAM, as six uppercase hex digits. For example,
      // offset 0x100, range.first 16 and row 1 give 0x118, shown as "000118".
      const uint32_t at = nvramOffset_ + range_.first + static_cast<uint32_t>(i.row()) * kBytesPerRow;
      return QStringLiteral("%1").arg(at, 6, 16, QLatin1Char('0')).toUpper();
    }
    const int64_t b = ByteOf(i);
    if (b < 0) return {};
    // A markFirst_ of -1 marks nothing, whatever markCount_ is.
    const bool marked = markFirst_ >= 0 && b >= markFirst_ && b < markFirst_ + markCount_;
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        // b is an index within the structure, which matches bytes_ pointing at the structure's
        // start.
        return QStringLiteral("%1").arg(bytes_[b], 2, 16, QLatin1Char('0')).toUpper();
      case Qt::BackgroundRole: return marked ? QVariant(kMarkBackground) : QVariant();
      case Qt::ForegroundRole: return marked ? QVariant(kMarkText) : QVariant();
      default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    // Only real byte cells can be edited; the offset column and the padding of a last row can only
    // be selected.
    if (ByteOf(i) >= 0) return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return i.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }
  bool setData(const QModelIndex& i, const QVariant& value, int role) override {
    const int64_t b = ByteOf(i);
    if (role != Qt::EditRole || b < 0) return false;
    bool ok = false;
    const QString text = value.toString();
    // Empty text writes 0. Otherwise the text must parse as hex and fit in one byte, or the edit
    // is refused and the byte is left unchanged.
    const uint32_t v = text.isEmpty() ? 0 : text.toUInt(&ok, 16);
    if (!text.isEmpty() && (!ok || v > 0xFF)) return false;
    // An unchanged value is accepted but emits nothing and skips onEdited, so no re-decode
    // happens.
    if (bytes_[b] == v) return true;
    bytes_[b] = static_cast<uint8_t>(v);
    emit dataChanged(i, i);
    if (onEdited) onEdited(static_cast<uint32_t>(b));
    return true;
  }

 private:
  // Not owned: it points into the dialog's image_ or libraryBytes_, which must outlive the shown
  // range.
  uint8_t* bytes_ = nullptr;  // the structure's first byte
  uint32_t nvramOffset_ = 0;
  tovmem::ByteRange range_;
  int64_t markFirst_ = -1;
  uint32_t markCount_ = 0;
};

// --- the parsed view -------------------------------------------------------------------

class CMurPxDlgMemoryValidationCorrection::ParsedModel final : public QAbstractTableModel {
 public:
  // lines_ is a reference to the dialog's vector, so rowCount and data always read its current
  // contents. Reset must follow any replacement of that vector.
  explicit ParsedModel(const std::vector<tovmem::ParsedLine>& lines, QObject* parent)
      : QAbstractTableModel(parent), lines_(lines) {}

  void Reset() {
    beginResetModel();
    marked_ = -1;
    endResetModel();
  }
  void Mark(int row) {
    const int old = marked_;
    marked_ = row;
    // Repaints only the previously marked row and the new one; a row out of range is still stored
    // but not repainted.
    if (old >= 0 && old < rowCount()) emit dataChanged(index(old, 0), index(old, 0));
    if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, 0));
  }
  int Marked() const { return marked_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
  QVariant headerData(int, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("Information");
    return {};
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid() || i.row() >= rowCount()) return {};
    const bool marked = i.row() == marked_;
    switch (role) {
      case Qt::DisplayRole: {
        // A line that holds a line break shows as two lines of one item.
        QString t = Latin1(lines_[static_cast<size_t>(i.row())].text);
        // Turns CR-LF into LF, so a line holding a break shows as two text lines rather than with
        // a stray character.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        return t;
      }
      case Qt::BackgroundRole: return marked ? QVariant(kMarkBackground) : QVariant();
      case Qt::ForegroundRole: return marked ? QVariant(kMarkText) : QVariant();
      default: return {};
    }
  }

 private:
  const std::vector<tovmem::ParsedLine>& lines_;
  int marked_ = -1;
};

// --- the dialog ------------------------------------------------------------------------

CMurPxDlgMemoryValidationCorrection::CMurPxDlgMemoryValidationCorrection(CMurPxUi& ui,
                                                                         MemoryValidationRequest request,
                                                                         QWidget* parent)
    : QDialog(parent), ui_(ui), request_(std::move(request)) {
  setObjectName(QStringLiteral("memoryValidationDialog"));
  setWindowTitle(QString::fromLatin1(MemoryValidationRequest::kDialog));
  // Drops the help button and adds a maximise button, which suits the resizable layout.
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);

  // The structures.
  auto* group = new QGroupBox(QStringLiteral("Available &Structures"), this);
  group->setObjectName(QStringLiteral("structures"));
  auto* radios = new QVBoxLayout(group);
  structures_ = new QButtonGroup(this);
  for (const tovmem::Structure& s : tovmem::Structures()) {
    auto* b = new QRadioButton(QString::fromLatin1(s.name), group);
    b->setObjectName(QStringLiteral("structure%1").arg(s.number));
    // Button ids are the structure numbers, and StructureButton(n) relies on that.
    structures_->addButton(b, s.number);
    radios->addWidget(b);
  }
  radios->addStretch(1);
  // Checked before idToggled is connected, so this initial choice does not run ChooseStructure.
  StructureButton(1)->setChecked(true);
  connect(structures_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // idToggled fires for the button turned off as well as the one turned on; only the one turned
    // on chooses.
    if (on) ChooseStructure(id);
  });

  // Where the data come from.
  source_ = new QComboBox(this);
  source_->setObjectName(QStringLiteral("dataSource"));
  source_->setAccessibleName(QStringLiteral("NVRAM Data Source"));
  // Each item's data is the node number, which ReadFromLibrary reads back as a uint8_t.
  for (const MemorySource& s : request_.sources) source_->addItem(s.name, s.node);
  if (source_->count() > 0) source_->setCurrentIndex(0);
  auto* sourceLabel = new QLabel(QStringLiteral("NVRAM &Data Source:"), this);
  sourceLabel->setBuddy(source_);
  shown_ = new QLabel(this);
  shown_->setObjectName(QStringLiteral("dataShown"));
  shown_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Sections, parsed lines, bytes.
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("sectionTree"));
  tree_->setAccessibleName(QStringLiteral("Section"));
  tree_->setHeaderHidden(true);
  tree_->setIndentation(14);
  tree_->setMinimumWidth(150);
  auto* treeLabel = new QLabel(QStringLiteral("Sectio&n"), this);
  treeLabel->setBuddy(tree_);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item == nullptr) return;
    // The root item shows the whole structure (-1); a child shows the section at its index under
    // the root.
    ShowSection(item->parent() == nullptr ? -1 : item->parent()->indexOfChild(item));
  });

  // Built over lines_, which is still empty here; RefreshParsed fills it later.
  parsedModel_ = new ParsedModel(lines_, this);
  parsedView_ = new QTreeView(this);
  parsedView_->setObjectName(QStringLiteral("parsedInformation"));
  parsedView_->setAccessibleName(QStringLiteral("Parsed Information"));
  parsedView_->setRootIsDecorated(false);
  parsedView_->setItemsExpandable(false);
  parsedView_->setModel(parsedModel_);
  parsedView_->setSelectionMode(QAbstractItemView::SingleSelection);
  parsedView_->setMinimumWidth(360);
  parsedView_->header()->setStretchLastSection(true);
  auto* parsedLabel = new QLabel(QStringLiteral("Parsed &Information"), this);
  parsedLabel->setBuddy(parsedView_);
  connect(parsedView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& i) { HighlightBytesOf(i.isValid() ? i.row() : -1); });

  rawModel_ = new RawModel(this);
  // After an edit the lines are decoded afresh. RefreshParsed restores the mark only by row
  // number, so the line holding the edited byte is marked again here.
  rawModel_->onEdited = [this](uint32_t byte) {
    RefreshParsed();
    const QModelIndex cell = rawModel_->CellOf(byte);
    if (cell.isValid()) HighlightLineOf(cell.row(), cell.column());
  };
  rawView_ = new QTableView(this);
  rawView_->setObjectName(QStringLiteral("rawData"));
  rawView_->setAccessibleName(QStringLiteral("Raw Data"));
  rawView_->setModel(rawModel_);
  rawView_->setItemDelegate(new HexByteDelegate(rawView_));
  rawView_->setShowGrid(true);
  rawView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rawView_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Any key starts an edit, so typing a hex digit on a byte replaces it directly.
  rawView_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
  rawView_->verticalHeader()->hide();
  rawView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  {
    // Column widths are fixed: 50 and 26 pixels, or what the digits need.
    const QFontMetrics fm(rawView_->font());
    QHeaderView* h = rawView_->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setMinimumSectionSize(10);
    // Each width is the larger of a floor, the width of the widest digits plus 12, and the width
    // of the header text plus 12.
    const int offsetWidth = std::max({50, fm.horizontalAdvance(QStringLiteral("000000")) + 12,
                                      h->fontMetrics().horizontalAdvance(QStringLiteral("Offset")) + 12});
    const int byteWidth = std::max({26, fm.horizontalAdvance(QStringLiteral("00")) + 12,
                                    h->fontMetrics().horizontalAdvance(QStringLiteral("08")) + 12});
    h->resizeSection(0, offsetWidth);
    for (int c = 1; c <= kBytesPerRow; ++c) h->resizeSection(c, byteWidth);
    rawView_->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    // The grid width is the offset column, eight byte columns, both frame edges and a vertical
    // scroll bar, plus 2, so no horizontal scrolling is needed.
    rawView_->setFixedWidth(offsetWidth + kBytesPerRow * byteWidth + 2 * rawView_->frameWidth() +
                            rawView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
  }
  auto* rawLabel = new QLabel(QStringLiteral("Ra&w Data"), this);
  rawLabel->setBuddy(rawView_);
  connect(rawView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& i) { HighlightLineOf(i.row(), i.column()); });

  // Buttons.
  load_ = new QPushButton(QStringLiteral("Load From &File"), this);
  load_->setObjectName(QStringLiteral("loadFromFile"));
  read_ = new QPushButton(QStringLiteral("Read From &Library"), this);
  read_->setObjectName(QStringLiteral("readFromLibrary"));
  reset_ = new QPushButton(QStringLiteral("&Reset"), this);
  reset_->setObjectName(QStringLiteral("reset"));
  apply_ = new QPushButton(QStringLiteral("&Apply"), this);
  apply_->setObjectName(QStringLiteral("apply"));
  close_ = new QPushButton(QStringLiteral("&Close"), this);
  close_->setObjectName(QStringLiteral("close"));
  // Enter belongs to the views (it edits a byte), not to a default button.
  for (QPushButton* b : {load_, read_, reset_, apply_, close_}) b->setAutoDefault(false);
  connect(load_, &QPushButton::clicked, this, &CMurPxDlgMemoryValidationCorrection::LoadFromFile);
  connect(read_, &QPushButton::clicked, this, &CMurPxDlgMemoryValidationCorrection::ReadFromLibrary);
  connect(reset_, &QPushButton::clicked, this, &CMurPxDlgMemoryValidationCorrection::ResetOrClear);
  connect(apply_, &QPushButton::clicked, this, &CMurPxDlgMemoryValidationCorrection::Apply);
  // Close only accepts; edited bytes that were never applied are dropped with the dialog.
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  // Layout: the structures on the left; the data source above the three
  // views; the buttons below.
  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(sourceLabel);
  sourceRow->addWidget(source_);
  sourceRow->addSpacing(12);
  sourceRow->addWidget(shown_, 1);
  auto* views = new QGridLayout;
  views->addWidget(treeLabel, 0, 0);
  views->addWidget(parsedLabel, 0, 1);
  views->addWidget(rawLabel, 0, 2);
  views->addWidget(tree_, 1, 0);
  views->addWidget(parsedView_, 1, 1);
  views->addWidget(rawView_, 1, 2);
  views->setColumnStretch(0, 1);
  views->setColumnStretch(1, 3);
  views->setRowStretch(1, 1);
  auto* right = new QVBoxLayout;
  right->addLayout(sourceRow);
  right->addLayout(views, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(group);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(load_);
  buttons->addWidget(read_);
  buttons->addStretch(1);
  buttons->addWidget(reset_);
  buttons->addWidget(apply_);
  buttons->addSpacing(12);
  buttons->addWidget(close_);
  auto* box = new QVBoxLayout(this);
  box->addLayout(top, 1);
  box->addLayout(buttons);

  setTabOrder(StructureButton(1), source_);
  setTabOrder(source_, tree_);
  setTabOrder(tree_, parsedView_);
  setTabOrder(parsedView_, rawView_);
  setTabOrder(rawView_, load_);
  setTabOrder(load_, read_);
  setTabOrder(read_, reset_);
  setTabOrder(reset_, apply_);
  setTabOrder(apply_, close_);

  // Starts with no data: the views, Reset and Apply are disabled until a file is loaded or a node
  // is read.
  EnableStructures(request_.codeLevel);
  ShowStructure(false);
  resize(1100, 620);
  TabInVisualOrder(this);
}

CMurPxDlgMemoryValidationCorrection::~CMurPxDlgMemoryValidationCorrection() {
  // The views still paint while the dialog goes: let the models let go of
  // the bytes and lines before they do.
  rawModel_->Clear();
  lines_.clear();
  parsedModel_->Reset();
}

QRadioButton* CMurPxDlgMemoryValidationCorrection::StructureButton(int n) const {
  return static_cast<QRadioButton*>(structures_->button(n));
}

// Returns null without data. A file image holds all structures, so the pointer is offset into it;
// libraryBytes_ holds only the current structure.
uint8_t* CMurPxDlgMemoryValidationCorrection::Bytes() {
  if (!haveData_) return nullptr;
  if (sourceKind_ == Source::File) return image_.data() + tovmem::StructureAt(structure_).offset;
  return libraryBytes_.data();
}

// A copy of the current structure's bytes, or an empty vector without data.
std::vector<uint8_t> CMurPxDlgMemoryValidationCorrection::StructureBytes() const {
  if (!haveData_) return {};
  if (sourceKind_ == Source::File) {
    const tovmem::Structure& s = tovmem::StructureAt(structure_);
    return std::vector<uint8_t>(image_.begin() + s.offset, image_.begin() + s.offset + s.totalSize);
  }
  return libraryBytes_;
}

bool CMurPxDlgMemoryValidationCorrection::InsideImage(int n) const {
  const tovmem::Structure& s = tovmem::StructureAt(n);
  // Widened to 64 bits so offset plus size cannot wrap before the comparison with the image size.
  return static_cast<uint64_t>(s.offset) + s.totalSize <= image_.size();
}

void CMurPxDlgMemoryValidationCorrection::EnableStructures(const std::string& level) {
  // Structures from kFirstConnectionStructure onwards are enabled only when the level is strictly
  // above kMemoryConnectionTablesAbove.
  const bool connectionTables = CompareLevel(level, level::kMemoryConnectionTablesAbove) > 0;
  for (const tovmem::Structure& s : tovmem::Structures()) {
    bool on = s.number < tovmem::kFirstConnectionStructure || connectionTables;
    // A structure beyond the end of a loaded image has nothing to show.
    if (sourceKind_ == Source::File) on = on && InsideImage(s.number);
    StructureButton(s.number)->setEnabled(on);
  }
  // If the current structure was disabled, checking the first enabled one moves the choice there
  // through idToggled and ChooseStructure.
  if (!StructureButton(structure_)->isEnabled()) {
    for (const tovmem::Structure& s : tovmem::Structures()) {
      if (StructureButton(s.number)->isEnabled()) {
        StructureButton(s.number)->setChecked(true);  // chooses it
        return;
      }
    }
    // Nothing fits at all: nothing to show.
    haveData_ = false;
    ShowStructure(false);
  }
}

void CMurPxDlgMemoryValidationCorrection::ChooseStructure(int n) {
  structure_ = n;
  // For the gripper structure the same button clears rather than resets; ResetOrClear branches on
  // the same test.
  reset_->setText(n == tovmem::kGripperStructure ? QStringLiteral("Cl&ear") : QStringLiteral("&Reset"));
  // The bytes of a loaded file are at hand; those of a node must be read.
  haveData_ = sourceKind_ == Source::File && InsideImage(n);
  libraryBytes_.clear();
  ShowStructure(haveData_);
}

void CMurPxDlgMemoryValidationCorrection::UpdateButtons() {
  // Without data, the views and the Reset and Apply buttons are disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{tree_, parsedView_, rawView_, reset_, apply_}) {
    w->setEnabled(haveData_);
  }
  // Reading needs a node in the source list, whether or not data is shown.
  read_->setEnabled(source_->count() > 0);
  const QString node = readFrom_;
  if (!haveData_) {
    shown_->clear();
  } else if (sourceKind_ == Source::File) {
    shown_->setText(QStringLiteral("Showing %1").arg(fileName_));
  } else {
    // readFrom_ names the node of the last successful read, not the node now selected in the list.
    shown_->setText(QStringLiteral("Showing the NVRAM of %1").arg(node));
  }
}

void CMurPxDlgMemoryValidationCorrection::ShowStructure(bool haveData) {
  haveData_ = haveData;
  // The tree, lines and both models are emptied before any rebuild, so nothing shows the previous
  // structure or buffer.
  tree_->clear();
  lines_.clear();
  parsedModel_->Reset();
  rawModel_->Clear();
  if (haveData_) {
    const tovmem::Structure& s = tovmem::StructureAt(structure_);
    auto* root = new QTreeWidgetItem(tree_, QStringList{QStringLiteral("Section Partitions")});
    QList<QTreeWidgetItem*> children;
    for (int i = 0; i < s.sections; ++i) {
      children << new QTreeWidgetItem(QStringList{Latin1(tovmem::SectionItemText(s, i))});
    }
    root->addChildren(children);
    root->setExpanded(true);
    {
      // Blocked so that setting the root current does not reach ShowSection through
      // currentItemChanged; ShowSection(-1) is then called exactly once below.
      const QSignalBlocker quiet(tree_);
      tree_->setCurrentItem(root);
    }
    ShowSection(-1);
  } else {
    section_ = -1;
  }
  UpdateButtons();
}

void CMurPxDlgMemoryValidationCorrection::SelectSection(int section) {
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  if (root == nullptr) return;
  // Makes the item current, which reaches ShowSection through currentItemChanged when the item
  // changes.
  tree_->setCurrentItem(section < 0 ? root : root->child(section));
}

void CMurPxDlgMemoryValidationCorrection::ShowSection(int section) {
  if (!haveData_) return;
  section_ = section;
  // Any marked line refers to the previous section's lines, so the mark is cleared.
  parsedModel_->Mark(-1);
  const tovmem::Structure& s = tovmem::StructureAt(structure_);
  // Only the whole-structure view checks that the held bytes match the structure's size; on a
  // mismatch the raw grid stays empty.
  if (section < 0 && StructureBytes().size() != s.totalSize) {
    ui_.MessageBox(QStringLiteral("Error displaying HEX information Memory size doesn't match."),
                   QStringLiteral("ZEL Pelix"), plat::kMbOk | plat::kMbIconError);
    rawModel_->Clear();
  } else {
    rawModel_->Show(Bytes(), s.offset, tovmem::SectionRange(s, section));
  }
  // The parsed lines are decoded for the new section even when the raw grid was left empty.
  RefreshParsed();
  rawView_->scrollToTop();
  parsedView_->scrollToTop();
}

void CMurPxDlgMemoryValidationCorrection::RefreshParsed() {
  const tovmem::Structure& s = tovmem::StructureAt(structure_);
  const int marked = parsedModel_->Marked();
  // Decode always gets the whole structure's bytes together with the section number.
  lines_ = haveData_ ? tovmem::Decode(s, std::span<const uint8_t>(Bytes(), s.totalSize), section_)
                     : std::vector<tovmem::ParsedLine>{};
  parsedModel_->Reset();
  const bool breaks = std::any_of(lines_.begin(), lines_.end(), [](const tovmem::ParsedLine& l) {
    return l.text.find('\n') != std::string::npos;
  });
  // Uniform row heights are used only when no line holds a break, since a line with a break is
  // drawn taller.
  parsedView_->setUniformRowHeights(!breaks);
  // The previous mark is kept by row number if that row still exists after decoding.
  if (marked >= 0 && marked < static_cast<int>(lines_.size())) parsedModel_->Mark(marked);
}

void CMurPxDlgMemoryValidationCorrection::HighlightBytesOf(int line) {
  if (line < 0 || line >= static_cast<int>(lines_.size())) return;
  const tovmem::ParsedLine& l = lines_[static_cast<size_t>(line)];
  // A line with offset -1 clears the mark, because Mark treats -1 as none.
  rawModel_->Mark(l.offset, l.length);
  if (l.offset >= 0) {
    const QModelIndex cell = rawModel_->CellOf(static_cast<uint32_t>(l.offset));
    // The first marked byte is scrolled into view only when it lies in the shown range.
    if (cell.isValid()) rawView_->scrollTo(cell);
  }
}

void CMurPxDlgMemoryValidationCorrection::HighlightLineOf(int row, int column) {
  const int64_t byte = rawModel_->ByteOf(rawModel_->index(row, column));
  if (byte < 0) return;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // The first line holding the byte wins.
    if (lines_[i].Holds(static_cast<uint32_t>(byte))) {
      parsedModel_->Mark(static_cast<int>(i));
      parsedView_->scrollTo(parsedModel_->index(static_cast<int>(i), 0));
      return;
    }
  }
  // No line holds this byte, so any old mark is removed.
  parsedModel_->Mark(-1);
}

void CMurPxDlgMemoryValidationCorrection::ReadFromLibrary() {
  // Without a readLibrary callback nothing can be read, so the user is told and no state changes.
  if (!request_.readLibrary) {
    ui_.MessageBox(QStringLiteral("There's currently not Document associated with Dialog Frame."),
                   QStringLiteral("Could not procede"), plat::kMbOk | plat::kMbIconError);
    return;
  }
  if (source_->currentIndex() < 0) return;
  sourceKind_ = Source::Library;
  // Switching to the library lifts the limit of the file image's size. This may move the checked
  // structure, so structure_ is read only after it.
  EnableStructures(request_.codeLevel);
  const tovmem::Structure& s = tovmem::StructureAt(structure_);
  const uint8_t node = static_cast<uint8_t>(source_->currentData().toUInt());
  const MemoryRead read = request_.readLibrary(node, structure_);
  // A failed read or a wrong length empties the view. The message shows the read's result, or
  // kDebBadDataLength when the read succeeded with the wrong size, and the node address of the
  // structure.
  if (read.result != 0 || read.bytes.size() != s.totalSize) {
    ui_.MessageBox(QString::asprintf("( %08X ) Error trying to read RAM Memory: %08X .",
                                     read.result != 0 ? read.result : tov::kDebBadDataLength,
                                     q470::nvram::kNodeMemoryBase + s.offset),
                   QStringLiteral(" NVRAM Validation"), plat::kMbOk | plat::kMbIconError);
    libraryBytes_.clear();
    ShowStructure(false);
    return;
  }
  libraryBytes_ = read.bytes;
  // The node name is recorded only after a successful read, for the Showing label.
  readFrom_ = source_->currentText();
  ShowStructure(true);
}

void CMurPxDlgMemoryValidationCorrection::LoadFromFile() {
  const std::optional<QString> path =
      ui_.OpenFile(QStringLiteral("Select NVRAM Backup files"), request_.startFolder,
                   QStringLiteral("NVRAM Backup files (*.bin);;All files (*)"));
  if (!path) return;
  tovmem::LoadedBackup loaded;
  uint32_t os = 0;
  TovResult r = 0;
  try {
    r = tovmem::LoadBackup(QFile::encodeName(*path).toStdString(), &loaded, &os);
  } catch (const std::bad_alloc&) {
    r = nvram::kMallocFailed;
  }
  if (r == nvram::kMallocFailed) {
    ui_.MessageBox(QStringLiteral("Error couldn't allocate NVRAM Memory"), QStringLiteral("NVRAM Memory error"),
                   plat::kMbOk | plat::kMbIconError);
    return;
  }
  if (r != 0) {
    const QString text = QString::fromStdString(FormatResultCode(r)).trimmed();
    ui_.MessageBox(QStringLiteral("RC(%1) %2").arg(QString::number(r, 16).toUpper(), text),
                   QStringLiteral("Error in File"), plat::kMbOk | plat::kMbIconError);
    return;
  }
  // A failed copy only warns; loading carries on with the image already read.
  if (loaded.copyResult != 0) {
    ui_.MessageBox(QStringLiteral("The file %1 could not be written.\n%2")
                       .arg(QFile::decodeName(loaded.copyPath.c_str()),
                            QString::fromStdString(plat::ErrorText(loaded.copyOsError))),
                   kBoxCaption, plat::kMbOk | plat::kMbIconWarning);
  }
  image_ = std::move(loaded.image);
  fileLevel_ = loaded.codeLevel;
  fileName_ = QFileInfo(*path).fileName();
  sourceKind_ = Source::File;
  // The file's own code level decides the connection structures. EnableStructures may switch the
  // structure, which shows it once; the lines below then show the current one again.
  EnableStructures(fileLevel_);
  haveData_ = InsideImage(structure_);
  ShowStructure(haveData_);
}

void CMurPxDlgMemoryValidationCorrection::ResetOrClear() {
  if (!haveData_) return;
  // The gripper is cleared through the callback for the current section after two confirmations.
  // Only a library source is read again to show the result; a file's bytes are left as they were.
  if (structure_ == tovmem::kGripperStructure) {
    if (ui_.MessageBox(QStringLiteral("Ensure there is no cartridge in gripper"), QStringLiteral(" Gripper Contents"),
                       plat::kMbOkCancel | plat::kMbIconWarning | plat::kMbDefButton2) != plat::kIdOk) {
      return;
    }
    if (ui_.MessageBox(QStringLiteral("Are you sure you want to Reset Gripper Contents"),
                       QStringLiteral(" Gripper Contents"),
                       plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2) != plat::kIdYes) {
      return;
    }
    if (request_.clearGripper) request_.clearGripper(section_);
    if (sourceKind_ == Source::Library) ReadFromLibrary();
    return;
  }
  if (ui_.MessageBox(QStringLiteral("Are you sure you want to Reset this to section"),
                     QString::fromLatin1(kVerification),
                     plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2) != plat::kIdYes) {
    return;
  }
  const tovmem::Structure& s = tovmem::StructureAt(structure_);
  // The same size check as ShowSection, so zeroing the whole structure never runs past a short
  // buffer.
  if (section_ < 0 && StructureBytes().size() != s.totalSize) {
    ui_.MessageBox(QStringLiteral("Error displaying HEX information Memory size doesn't match."),
                   QStringLiteral("ZEL Pelix"), plat::kMbOk | plat::kMbIconError);
    return;
  }
  const tovmem::ByteRange range = tovmem::SectionRange(s, section_);
  // Zeroes only the shown section's range in the held buffer, then repaints both views.
  std::fill_n(Bytes() + range.first, range.count, uint8_t{0});
  rawModel_->Refresh();
  RefreshParsed();
}

void CMurPxDlgMemoryValidationCorrection::Apply() {
  if (!haveData_) return;
  // For the gripper structure, Apply runs the same confirmed clear as the Clear button.
  if (structure_ == tovmem::kGripperStructure) {
    ResetOrClear();
    return;
  }
  if (ui_.MessageBox(QStringLiteral("Are you sure you want to write this to NVRAM"),
                     QString::fromLatin1(kVerification),
                     plat::kMbYesNo | plat::kMbIconQuestion | plat::kMbDefButton2) != plat::kIdYes) {
    return;
  }
  // The callback gets a copy of the whole structure, including any bytes edited or zeroed in this
  // dialog.
  if (request_.apply) request_.apply(structure_, StructureBytes());
}
