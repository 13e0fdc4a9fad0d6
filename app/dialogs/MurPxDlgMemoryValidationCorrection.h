// "Memory Validation Correction": one of twelve NVRAM structures, read from
// a node card of the library or taken from an NVRAM backup file, split into
// its sections ("Section" tree), decoded ("Parsed Information") and shown as
// bytes ("Raw Data"). The engineer edits bytes in place, zeroes a section
// ("Reset"; "Clear" for the gripper contents, which acts on the library at
// once) and writes the structure to every accessor and operator panel card
// ("Apply"). A line of the parsed view and the bytes it shows point at each
// other. The library is reached only through the request's functions; the
// backup-file picker and the boxes go through the UI the dialog is given.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/MurPxRequests.h"
#include "decoding/TovMemoryValidation.h"

class CMurPxUi;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class QTreeView;
class QTreeWidget;

class CMurPxDlgMemoryValidationCorrection final : public QDialog {
  Q_OBJECT
 public:
  /// Boxes and the file picker go through ui. GUI thread.
  CMurPxDlgMemoryValidationCorrection(CMurPxUi& ui, MemoryValidationRequest request, QWidget* parent);
  ~CMurPxDlgMemoryValidationCorrection() override;

  // The engineer's actions, as the buttons run them.
  void ReadFromLibrary();
  void LoadFromFile();
  void ResetOrClear();
  void Apply();

  /// The structure selected (1..12).
  int Structure() const { return structure_; }
  /// The section selected in the tree (-1: the whole structure).
  int Section() const { return section_; }
  /// The bytes of the selected structure the dialog holds (empty: none).
  std::vector<uint8_t> StructureBytes() const;
  /// The lines of the parsed view.
  const std::vector<tovmem::ParsedLine>& ParsedLines() const { return lines_; }
  /// Selects a section in the tree (-1: the root).
  void SelectSection(int section);

  QRadioButton* StructureButton(int n) const;
  QComboBox* SourceCombo() const { return source_; }
  QTreeWidget* SectionTree() const { return tree_; }
  QTreeView* ParsedView() const { return parsedView_; }
  QTableView* RawView() const { return rawView_; }
  QPushButton* LoadButton() const { return load_; }
  QPushButton* ReadButton() const { return read_; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* ApplyButton() const { return apply_; }
  QLabel* ShownLabel() const { return shown_; }

 private:
  class RawModel;
  class ParsedModel;
  enum class Source { None, Library, File };

  void ChooseStructure(int n);
  /// Enables the structures the data allow: 11 and 12 above level "9000",
  /// and, for a loaded file, only those inside its image. A selection that
  /// becomes disabled falls back to the first enabled structure.
  void EnableStructures(const std::string& level);
  bool InsideImage(int n) const;
  /// Shows the bytes held for the structure (tree from its root) or, without
  /// data, clears the tree and both views.
  void ShowStructure(bool haveData);
  void ShowSection(int section);
  void RefreshParsed();
  void HighlightBytesOf(int line);
  void HighlightLineOf(int row, int column);
  uint8_t* Bytes();
  void UpdateButtons();

  CMurPxUi& ui_;
  MemoryValidationRequest request_;

  int structure_ = 1;
  int section_ = -1;
  Source sourceKind_ = Source::None;
  bool haveData_ = false;
  std::vector<uint8_t> libraryBytes_;  ///< the structure as last read from a node
  std::vector<uint8_t> image_;         ///< the unpacked image of the loaded file
  std::string fileLevel_;
  QString fileName_;
  QString readFrom_;                   ///< the node last read
  std::vector<tovmem::ParsedLine> lines_;

  QButtonGroup* structures_;
  QComboBox* source_;
  QLabel* shown_;
  QTreeWidget* tree_;
  QTreeView* parsedView_;
  QTableView* rawView_;
  ParsedModel* parsedModel_;
  RawModel* rawModel_;
  QPushButton* load_;
  QPushButton* read_;
  QPushButton* reset_;
  QPushButton* apply_;
  QPushButton* close_;
};
