#include "ui/FrameStatusBar.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>

#include "ui/Texts.h"

namespace orodorev::ui {

FrameStatusBar::FrameStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("statusBar");
  setSizeGripEnabled(false);
  setMinimumHeight(24);

  link_ = new QLabel(QString("<a href=\"%1\">%1</a>").arg(kWebSite), this);
  link_->setObjectName("statusLink");
  link_->setAccessibleName(kProductName);
  link_->setToolTip(kProductName);
  link_->setTextFormat(Qt::RichText);
  link_->setOpenExternalLinks(true);
  link_->setMaximumWidth(235);
  addWidget(link_);

  auto* separator = new QFrame(this);
  separator->setObjectName("statusSeparator");
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  addWidget(separator);

  title_ = new QLabel(kApplicationTitle, this);
  title_->setObjectName("statusTitle");
  title_->setAccessibleName(kApplicationTitle);
  addPermanentWidget(title_);

  // Placed by hand, outside the status bar's own layout.
  progress_ = new QProgressBar(this);
  progress_->setObjectName("progressBar");
  progress_->setTextVisible(false);
  progress_->setGeometry(0, 0, 0, 0);
}

void FrameStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  progress_->setGeometry(250, 3, std::max(0, width() - 560), 17);
  progress_->raise();
  progress_->repaint();
}

}  // namespace orodorev::ui
