// The main window: the frame around the form (which it never cuts; the
// event list takes any room added), with the "Commands",
// "Comm Port", "Set Up" and "Help" menus.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <map>

#include "app/MurPxCommands.h"
#include "app/MurPxDoc.h"

class CMurPxView;
class QAction;
class QMenu;

/// The program's icon (a tape cartridge), drawn at the usual sizes.
QIcon PelixIcon();

class CMurPxMainFrame final : public QMainWindow, public CMurPxViewSink {
  Q_OBJECT
 public:
  /// Builds the menus and the form for the document (which must outlive the
  /// frame). GUI thread.
  explicit CMurPxMainFrame(CMurPxDoc& doc, QWidget* parent = nullptr);
  ~CMurPxMainFrame() override;

  CMurPxView* View() const { return view_; }
  CMurPxCommandCatalogue& Catalogue() { return catalogue_; }
  /// The menu action of a command id; nullptr when the menus have none.
  QAction* Action(int id) const;
  QMenu* CommandsMenuWidget() const { return commandsMenu_; }
  /// Brings every action's enabled state up to date.
  void UpdateCommandStates();
  /// Runs a command as the menus and buttons do.
  void RunCommand(int id);

  /// Sizes the frame to the form; that size is also the least it may take.
  void FitToForm();
  /// Sizes the frame to the form, centres it and shows it, then sets up the
  /// connection once the window is on screen.
  void ShowAndConnect();

  void OnUpdate(int hint) override;

 signals:
  /// The window has been closed and the document closed with it.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddAction(QMenu* menu, int id, const QString& text);
  void SetTitle(const QString& docTitle);

  CMurPxDoc& doc_;
  CMurPxCommandCatalogue catalogue_;
  CMurPxView* view_;
  QMenu* commandsMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  bool closing_ = false;
};
