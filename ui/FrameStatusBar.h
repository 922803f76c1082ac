#pragma once
// The status bar: the product's web site as a link, a separator, the application
// title on the right, and the progress bar at a fixed place between them.

#include <QStatusBar>

class QLabel;
class QProgressBar;

namespace orodorev::ui {

class FrameStatusBar : public QStatusBar {
 public:
  explicit FrameStatusBar(QWidget* parent = nullptr);

  QProgressBar* progressBar() const { return progress_; }
  QLabel* link() const { return link_; }
  QLabel* title() const { return title_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QProgressBar* progress_;
  QLabel* link_;
  QLabel* title_;
};

}  // namespace orodorev::ui
