/*
 * Builds a tab order by walking a window's layouts the way they are drawn, collecting each
 * focusable widget on the way. Focusable widgets no layout reached are then appended in their old
 * focus-chain order. The collected list is finally chained pairwise with QWidget::setTabOrder.
 */
#include "app/dialogs/MurPxDlgKeyboard.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

// Depth-first walk that appends to order; seen_ keeps a widget reached by two paths from being
// listed twice.
class Walk {
 public:
  std::vector<QWidget*> order;

  void Widget(QWidget* w) {
    // A separate window, such as a child dialog, keeps its own tab order and is not entered.
    if (w == nullptr || seen_.contains(w) || w->isWindow()) return;
    seen_.insert(w);
    // A widget with a focus proxy is listed even without Tab focus of its own.
    if ((w->focusPolicy() & Qt::TabFocus) != 0 || w->focusProxy() != nullptr) order.push_back(w);
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      Widget(tabs->tabBar());
      for (int i = 0; i < tabs->count(); ++i) Widget(tabs->widget(i));
    } else if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
      for (int i = 0; i < stack->count(); ++i) Widget(stack->widget(i));
    } else if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      Widget(scroll->widget());
    } else if (w->layout() != nullptr) {
      Layout(w->layout());
    }
    // Composite widgets (combo boxes, spin boxes, item views) keep their
    // inner parts to themselves.
  }

  void Layout(QLayout* layout) {
    std::vector<QLayoutItem*> items;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
      struct Cell {
        int row, column;
        QLayoutItem* item;
      };
      // Each item is placed at its top-left cell; spans do not change where it sorts.
      std::vector<Cell> cells;
      for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        cells.push_back({row, column, grid->itemAt(i)});
      }
      // Row first, then column; the stable sort keeps items sharing a cell in the order they were
      // added.
      std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
      });
      for (const Cell& c : cells) items.push_back(c.item);
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
      for (int r = 0; r < form->rowCount(); ++r) {
        // Per row, label before field, then an item spanning both columns.
        for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
          if (QLayoutItem* item = form->itemAt(r, role)) items.push_back(item);
        }
      }
    } else {
      for (int i = 0; i < layout->count(); ++i) items.push_back(layout->itemAt(i));
      auto* box = qobject_cast<QBoxLayout*>(layout);
      // For reversed directions the items are drawn last-first, so the list is reversed to match
      // the screen.
      if (box != nullptr && (box->direction() == QBoxLayout::RightToLeft ||
                             box->direction() == QBoxLayout::BottomToTop)) {
        std::reverse(items.begin(), items.end());
      }
    }
    // Spacers are neither widget nor layout and are skipped.
    for (QLayoutItem* item : items) {
      if (item->widget() != nullptr) {
        Widget(item->widget());
      } else if (item->layout() != nullptr) {
        Layout(item->layout());
      }
    }
  }

 private:
  QSet<QWidget*> seen_;
};

}  // namespace

void TabInVisualOrder(QWidget* window) {
  if (window == nullptr || window->layout() == nullptr) return;
  Walk walk;
  walk.Layout(window->layout());
  // What no layout holds keeps its place in the chain, after the rest.
  for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window; w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->isWindow()) continue;
    if (std::find(walk.order.begin(), walk.order.end(), w) != walk.order.end()) continue;
    // Parts of a composite widget the walk did not enter stay with it.
    bool inside = false;
    // Checks every ancestor up to the window, so a part nested several levels inside a listed
    // widget is still found.
    for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
      inside = inside || std::find(walk.order.begin(), walk.order.end(), p) != walk.order.end();
    }
    if (!inside) walk.order.push_back(w);
  }
  // Chains each widget to the next; with fewer than two widgets no call is made.
  for (size_t i = 1; i < walk.order.size(); ++i) QWidget::setTabOrder(walk.order[i - 1], walk.order[i]);
}
