#include "ui/RibbonBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/Texts.h"

namespace orodorev::ui {
namespace {

constexpr int kLargeIcon = 32;

QToolButton* largeButton(QAction* action, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setDefaultAction(action);
  button->setObjectName(action->objectName() + "Button");
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setIconSize({kLargeIcon, kLargeIcon});
  button->setAutoRaise(true);
  button->setMinimumWidth(58);
  return button;
}

}  // namespace

RibbonPanel::RibbonPanel(const QString& name, const std::vector<QAction*>& actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName("panel" + QString(name).remove(' '));
  buttons_ = new QWidget(this);
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(2, 2, 2, 0);
  row->setSpacing(2);
  auto* menu = new QMenu(this);
  for (QAction* action : actions) {
    row->addWidget(largeButton(action, buttons_));
    menu->addAction(action);
  }

  folded_ = new QToolButton(this);
  folded_->setObjectName(objectName() + "Folded");
  folded_->setIcon(QIcon(":/icons/panel.svg"));
  folded_->setIconSize({kLargeIcon, kLargeIcon});
  folded_->setText(name);
  folded_->setToolTip(name);
  folded_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  folded_->setPopupMode(QToolButton::InstantPopup);
  folded_->setAutoRaise(true);
  folded_->setMenu(menu);
  folded_->hide();

  name_ = new QLabel(name, this);
  name_->setAlignment(Qt::AlignHCenter);
  QFont small = name_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  name_->setFont(small);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 2);
  layout->setSpacing(0);
  layout->addWidget(buttons_);
  layout->addWidget(folded_, 0, Qt::AlignHCenter);
  layout->addStretch();
  layout->addWidget(name_);
  expandedWidth_ = sizeHint().width();
}

void RibbonPanel::setCollapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  buttons_->setVisible(!collapsed);
  folded_->setVisible(collapsed);
  name_->setVisible(!collapsed);
}

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
  setObjectName("ribbon");
  setAutoFillBackground(true);

  applicationButton_ = new QToolButton(this);
  applicationButton_->setObjectName("applicationButton");
  applicationButton_->setIcon(QIcon(":/icons/application.svg"));
  applicationButton_->setIconSize({36, 36});
  applicationButton_->setFixedSize(42, 42);
  applicationButton_->setToolTip(QString());
  applicationButton_->setPopupMode(QToolButton::InstantPopup);
  applicationButton_->setAutoRaise(true);
  applicationButton_->setStyleSheet("QToolButton::menu-indicator { image: none; }");

  auto* tabs = new QTabBar(this);
  tabs->setObjectName("categoryTabs");
  tabs->addTab(kCategoryName);
  tabs->setDrawBase(false);
  tabs->setExpanding(false);

  styleButton_ = new QToolButton(this);
  styleButton_->setObjectName("styleButton");
  styleButton_->setText("Style");
  styleButton_->setPopupMode(QToolButton::InstantPopup);
  styleButton_->setAutoRaise(true);

  panelRow_ = new QWidget(this);
  panelRow_->setObjectName("panelRow");
  panelRow_->setAutoFillBackground(true);
  panelLayout_ = new QHBoxLayout(panelRow_);
  panelLayout_->setContentsMargins(2, 2, 2, 2);
  panelLayout_->setSpacing(0);
  panelLayout_->addStretch();

  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(0, 0, 4, 0);
  tabRow->addWidget(applicationButton_);
  tabRow->addWidget(tabs, 0, Qt::AlignBottom);
  tabRow->addStretch();
  tabRow->addWidget(styleButton_, 0, Qt::AlignVCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(tabRow);
  layout->addWidget(panelRow_);
}

RibbonPanel* RibbonBar::addPanel(const QString& name, const std::vector<QAction*>& actions) {
  if (!panels_.empty()) {
    auto* line = new QFrame(panelRow_);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    panelLayout_->insertWidget(panelLayout_->count() - 1, line);
  }
  auto* panel = new RibbonPanel(name, actions, panelRow_);
  panelLayout_->insertWidget(panelLayout_->count() - 1, panel);
  panels_.push_back(panel);
  return panel;
}

void RibbonBar::setPanelColour(const QColor& colour) {
  QPalette palette = panelRow_->palette();
  palette.setColor(QPalette::Window, colour);
  panelRow_->setPalette(palette);
}

void RibbonBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  foldPanelsToFit();
}

// The rightmost panels fold first, as far as needed; all unfold when there is room.
void RibbonBar::foldPanelsToFit() {
  int available = width() - 8;
  int needed = 0;
  for (RibbonPanel* panel : panels_) needed += panel->expandedWidth() + 2;
  for (auto panel = panels_.rbegin(); panel != panels_.rend(); ++panel) {
    bool fold = needed > available;
    if (fold) needed -= (*panel)->expandedWidth() - (*panel)->foldedButton()->sizeHint().width() - 8;
    (*panel)->setCollapsed(fold);
  }
}

}  // namespace orodorev::ui
