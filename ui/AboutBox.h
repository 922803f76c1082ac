#pragma once
// The about box: the product's picture and title, its web site and the support and
// sales addresses as links, the ownership notice and OK. Enter and Escape do
// nothing, so only OK (or the window's close button) ends it; a press anywhere
// drags it.

#include <QDialog>
#include <QPoint>

class QLabel;

namespace orodorev::ui {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  QLabel* websiteLink() const { return website_; }
  QLabel* supportLink() const { return support_; }
  QLabel* salesLink() const { return sales_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QLabel* website_;
  QLabel* support_;
  QLabel* sales_;
  QPoint dragOffset_;
  bool dragging_ = false;
};

}  // namespace orodorev::ui
