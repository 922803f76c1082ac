#include "ui/ObjectTreeWidget.h"

#include <QHeaderView>
#include <QIcon>
#include <QStyle>
#include <QMouseEvent>
#include <algorithm>

#include "ui/UiThread.h"

namespace orodorev::ui {
namespace {

constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
constexpr int kWarningRole = Qt::UserRole + 3;
constexpr int kLabelMargin = 3;

}  // namespace

ObjectTreeWidget::ObjectTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("objectTree");
  setColumnCount(1);
  header()->hide();
  // Long names scroll sideways instead of being cut short.
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  setTextElideMode(Qt::ElideNone);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAllColumnsShowFocus(true);
  setIconSize({16, 16});
  setExpandsOnDoubleClick(true);
}

QTreeWidgetItem* ObjectTreeWidget::widgetItem(TreeItem item) const {
  auto found = items_.find(item);
  return found == items_.end() ? nullptr : found->second;
}

TreeItem ObjectTreeWidget::handleOf(const QTreeWidgetItem* item) const {
  return item ? item->data(0, kHandleRole).toULongLong() : kNoTreeItem;
}

TreeItem ObjectTreeWidget::insert(TreeItem parent, const std::string& text, bool first) {
  return onUiThread(this, [&]() -> TreeItem {
    QTreeWidgetItem* parentItem = parent == kNoTreeItem ? invisibleRootItem() : widgetItem(parent);
    if (!parentItem) return kNoTreeItem;
    TreeItem handle = nextHandle_++;
    auto* item = new QTreeWidgetItem({toQString(text)});
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(handle));
    item->setData(0, kDataRole, 0u);
    item->setToolTip(0, item->text(0));
    item->setIcon(0, QIcon(":/icons/object.svg"));
    if (first) {
      parentItem->insertChild(0, item);
    } else {
      parentItem->addChild(item);
    }
    items_[handle] = item;
    return handle;
  });
}

TreeItem ObjectTreeWidget::insertFirstChild(TreeItem parent, const std::string& text) {
  return insert(parent, text, true);
}

TreeItem ObjectTreeWidget::insertLastChild(TreeItem parent, const std::string& text) {
  return insert(parent, text, false);
}

std::string ObjectTreeWidget::itemText(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] {
    QTreeWidgetItem* found = widgetItem(item);
    return found ? found->text(0).toStdString() : std::string();
  });
}

void ObjectTreeWidget::setItemData(TreeItem item, uint32_t data) {
  postToUiThread(this, [this, item, data] {
    if (QTreeWidgetItem* found = widgetItem(item)) found->setData(0, kDataRole, data);
  });
}

uint32_t ObjectTreeWidget::itemData(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&]() -> uint32_t {
    QTreeWidgetItem* found = widgetItem(item);
    return found ? found->data(0, kDataRole).toUInt() : 0;
  });
}

void ObjectTreeWidget::setBold(TreeItem item, bool bold) {
  postToUiThread(this, [this, item, bold] {
    QTreeWidgetItem* found = widgetItem(item);
    if (!found) return;
    QFont font = found->font(0);
    font.setBold(bold);
    found->setFont(0, font);
  });
}

bool ObjectTreeWidget::isBold(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] {
    QTreeWidgetItem* found = widgetItem(item);
    return found && found->font(0).bold();
  });
}

// A damaged object carries the standard warning icon and says why in its tooltip.
void ObjectTreeWidget::setWarning(TreeItem item, const std::string& note) {
  postToUiThread(this, [this, item, note] {
    QTreeWidgetItem* found = widgetItem(item);
    if (!found) return;
    found->setData(0, kWarningRole, QString::fromStdString(note));
    found->setToolTip(0, QString::fromStdString(note));
    found->setIcon(0, note.empty() ? QIcon() : style()->standardIcon(QStyle::SP_MessageBoxWarning));
  });
}

std::string ObjectTreeWidget::warning(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] {
    QTreeWidgetItem* found = widgetItem(item);
    return found ? found->data(0, kWarningRole).toString().toStdString() : std::string();
  });
}

TreeItem ObjectTreeWidget::parentItem(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] {
    QTreeWidgetItem* found = widgetItem(item);
    return found ? handleOf(found->parent()) : kNoTreeItem;
  });
}

TreeItem ObjectTreeWidget::firstChild(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] {
    QTreeWidgetItem* found = widgetItem(item);
    return found && found->childCount() > 0 ? handleOf(found->child(0)) : kNoTreeItem;
  });
}

std::vector<TreeItem> ObjectTreeWidget::children(TreeItem item) const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] {
    std::vector<TreeItem> handles;
    QTreeWidgetItem* found = item == kNoTreeItem ? invisibleRootItem() : widgetItem(item);
    for (int k = 0; found && k < found->childCount(); ++k) handles.push_back(handleOf(found->child(k)));
    return handles;
  });
}

TreeItem ObjectTreeWidget::selectedItem() const {
  return onUiThread(const_cast<ObjectTreeWidget*>(this), [&] { return handleOf(currentItem()); });
}

void ObjectTreeWidget::selectItem(TreeItem item) {
  onUiThread(this, [&] {
    if (item == kNoTreeItem) {
      setCurrentItem(nullptr);
      clearSelection();
    } else if (QTreeWidgetItem* found = widgetItem(item)) {
      select(found);
    }
  });
}

// An item that is not enabled is not selected; the selection stays where it was.
void ObjectTreeWidget::select(QTreeWidgetItem* item) {
  if (!(item->flags() & Qt::ItemIsEnabled)) return;
  if (currentItem() == item && item->isSelected()) return;
  setCurrentItem(item);
  item->setSelected(true);
}

void ObjectTreeWidget::deleteAllItems() {
  onUiThread(this, [&] {
    setCurrentItem(nullptr);
    collapseAll();
    clear();
    items_.clear();
  });
}

void ObjectTreeWidget::sortChildren(TreeItem parent) {
  onUiThread(this, [&] {
    QTreeWidgetItem* found = parent == kNoTreeItem ? invisibleRootItem() : widgetItem(parent);
    if (!found) return;
    bool expanded = found->isExpanded();
    QList<QTreeWidgetItem*> taken = found->takeChildren();
    std::stable_sort(taken.begin(), taken.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return treeSortsBefore(a->text(0).toStdString(), b->text(0).toStdString());
    });
    found->addChildren(taken);
    found->setExpanded(expanded);
  });
}

QRect ObjectTreeWidget::labelRect(const QTreeWidgetItem* item) const {
  QRect row = visualItemRect(item);  // starts after the indentation
  int left = row.left() + kLabelMargin;
  if (!item->icon(0).isNull()) left += iconSize().width() + kLabelMargin;
  int textWidth = QFontMetrics(item->font(0)).horizontalAdvance(item->text(0));
  return QRect(left - kLabelMargin, row.top(), textWidth + 2 * kLabelMargin, row.height());
}

void ObjectTreeWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QTreeWidget::mousePressEvent(event);
  QPoint at = event->position().toPoint();
  QTreeWidgetItem* hit = itemAt(at);
  QTreeWidgetItem* previous = currentItem();
  if (previous) previous->setSelected(false);
  QTreeWidget::mousePressEvent(event);
  if (hit) {
    select(hit);
    if (!hit->isSelected() && previous) select(previous);
  }
  if (hit && labelRect(hit).contains(at)) Q_EMIT labelClicked(handleOf(hit));
}

}  // namespace orodorev::ui
