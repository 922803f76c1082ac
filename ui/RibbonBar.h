#pragma once
// The ribbon: the application button, one category tab, and the category's panels of
// large buttons, each panel named below its buttons. A panel that no longer fits
// folds into a single button that drops down its commands.

#include <QAction>
#include <QToolButton>
#include <QWidget>
#include <vector>

class QLabel;
class QHBoxLayout;

namespace orodorev::ui {

class RibbonPanel : public QWidget {
 public:
  RibbonPanel(const QString& name, const std::vector<QAction*>& actions, QWidget* parent);
  void setCollapsed(bool collapsed);
  bool collapsed() const { return collapsed_; }
  int expandedWidth() const { return expandedWidth_; }
  QToolButton* foldedButton() const { return folded_; }

 private:
  QWidget* buttons_;
  QToolButton* folded_;
  QLabel* name_;
  int expandedWidth_ = 0;
  bool collapsed_ = false;
};

class RibbonBar : public QWidget {
 public:
  explicit RibbonBar(QWidget* parent = nullptr);

  QToolButton* applicationButton() const { return applicationButton_; }
  QToolButton* styleButton() const { return styleButton_; }
  // Panels go left to right in the order they are added.
  RibbonPanel* addPanel(const QString& name, const std::vector<QAction*>& actions);
  const std::vector<RibbonPanel*>& panels() const { return panels_; }
  void setPanelColour(const QColor& colour);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void foldPanelsToFit();

  QToolButton* applicationButton_;
  QToolButton* styleButton_;
  QWidget* panelRow_;
  QHBoxLayout* panelLayout_;
  std::vector<RibbonPanel*> panels_;
};

}  // namespace orodorev::ui
