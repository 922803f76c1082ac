#pragma once
// The tree of the object tree pane: plain item texts, bold table items, a tooltip per
// item, and a press on an item's label reported as labelClicked. Workers reach it
// through TreePort from any thread; calls that answer something wait for the
// user-interface thread, the others are queued there in order.

#include <QTreeWidget>
#include <unordered_map>

#include "app/TreePort.h"

namespace orodorev::ui {

class ObjectTreeWidget : public QTreeWidget, public TreePort {
  Q_OBJECT

 public:
  explicit ObjectTreeWidget(QWidget* parent = nullptr);

  TreeItem insertFirstChild(TreeItem parent, const std::string& text) override;
  TreeItem insertLastChild(TreeItem parent, const std::string& text) override;
  std::string itemText(TreeItem item) const override;
  void setItemData(TreeItem item, uint32_t data) override;
  uint32_t itemData(TreeItem item) const override;
  void setBold(TreeItem item, bool bold) override;
  bool isBold(TreeItem item) const override;
  void setWarning(TreeItem item, const std::string& note) override;
  std::string warning(TreeItem item) const override;
  TreeItem parentItem(TreeItem item) const override;
  TreeItem firstChild(TreeItem item) const override;
  std::vector<TreeItem> children(TreeItem item) const override;
  TreeItem selectedItem() const override;
  void selectItem(TreeItem item) override;
  void deleteAllItems() override;
  void sortChildren(TreeItem parent) override;

  // User-interface thread only.
  QTreeWidgetItem* widgetItem(TreeItem item) const;
  TreeItem handleOf(const QTreeWidgetItem* item) const;
  // Where a press counts as a press on the item's label: its text and a small margin.
  QRect labelRect(const QTreeWidgetItem* item) const;

 Q_SIGNALS:
  // A left press on the label of an item, after the item became the selected one.
  void labelClicked(orodorev::TreeItem item);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TreeItem insert(TreeItem parent, const std::string& text, bool first);
  void select(QTreeWidgetItem* item);

  std::unordered_map<TreeItem, QTreeWidgetItem*> items_;
  TreeItem nextHandle_ = 1;
};

}  // namespace orodorev::ui
