#include "ui/AboutBox.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/Texts.h"

namespace orodorev::ui {
namespace {

QLabel* link(QWidget* parent, const QString& target, const QString& text, const char* tooltip, const char* name) {
  auto* label = new QLabel(QString("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text.toHtmlEscaped()), parent);
  label->setObjectName(name);
  label->setToolTip(tooltip);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setOpenExternalLinks(true);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

QFont titleFont() {
  QFont font("Arial");
  font.setPixelSize(12);  // a 15-pixel character cell
  font.setWeight(QFont::DemiBold);
  return font;
}

bool closingKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutBox");
  setWindowTitle(kApplicationTitle);
  setModal(true);
  setFixedSize(393, 270);

  auto* picture = new QLabel(this);
  picture->setObjectName("aboutPicture");
  picture->setPixmap(QIcon(":/icons/banner.svg").pixmap(393, 78));
  picture->setFixedHeight(78);

  auto* title = new QLabel(kApplicationTitle, this);
  title->setObjectName("aboutTitle");
  title->setFont(titleFont());
  title->setAlignment(Qt::AlignHCenter);

  website_ = link(this, kWebSite, kWebSite, "Company website", "websiteLink");
  support_ = link(this, QString("mailto:") + kSupportEmail, kSupportEmail, "Support email address", "supportLink");
  sales_ = link(this, QString("mailto:") + kSalesEmail, kSalesEmail, "Sales email address", "salesLink");

  auto* notice = new QLabel(QString::fromUtf8(kOwnershipNotice), this);
  notice->setObjectName("ownershipNotice");
  notice->setFont(titleFont());
  notice->setAlignment(Qt::AlignHCenter);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("aboutOk");
  ok->setAutoDefault(false);
  ok->setFixedWidth(75);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 10);
  layout->setSpacing(4);
  layout->addWidget(picture);
  layout->addSpacing(10);
  layout->addWidget(title);
  layout->addWidget(website_);
  layout->addWidget(support_);
  layout->addWidget(sales_);
  layout->addSpacing(6);
  layout->addWidget(notice);
  auto* lineRow = new QHBoxLayout;
  lineRow->setContentsMargins(30, 0, 30, 0);
  lineRow->addWidget(line);
  layout->addLayout(lineRow);
  layout->addWidget(ok, 0, Qt::AlignHCenter);

  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Enter and Escape reach no child either (a focused button would take Enter).
bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
      closingKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
  if (closingKey(event)) return event->accept();
  QDialog::keyPressEvent(event);
}

void AboutBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
  if (windowHandle() && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void AboutBox::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - dragOffset_);
  } else {
    dragging_ = false;
  }
}

}  // namespace orodorev::ui
