// Keyboard order of the tool's dialogs: Tab follows what the engineer sees,
// top to bottom and left to right, whatever order the widgets were made in.
#pragma once

class QWidget;

/// Sets the tab order of window's focusable widgets to the order of its
/// layouts: box layouts in their direction, grids row by row, forms label
/// then field, group boxes and tab pages inside out (a tab widget's bar
/// before its pages). Widgets outside any layout keep their place after
/// those. Call once the dialog's widgets and layouts are built.
void TabInVisualOrder(QWidget* window);
