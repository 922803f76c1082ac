// The records view as workers use it: the same calls from a worker thread leave the
// same rows, columns and texts as in the headless view, whether rows come cell by
// cell or whole; and its layout.

#include <QLabel>
#include <QTest>
#include <functional>
#include <thread>

#include "app/HeadlessRecordsView.h"
#include "tests/ui/UiTestSuites.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/RecordsView.h"

namespace orodorev::ui::test {
namespace {

// A listing's calls: columns, rows cell by cell, an all-empty row removed again, a
// few whole rows, a count read in between and a row inserted in front.
void listSomeRows(RecordsViewPort& view, std::vector<int>& counts) {
  view.insertColumn(0, "id");
  view.insertColumn(1, "name");
  view.insertColumn(2, "note");
  view.showList(true);
  int inserted = 0;
  for (int r = 0; r < 1500; ++r) {
    if (r % 7 == 3) {
      view.insertItem(inserted, "");
      view.setSubItem(inserted, 1, "");
      view.setSubItem(inserted, 2, "");
      view.deleteItem(inserted);
      continue;
    }
    if (r % 2 == 0) {
      view.insertItem(inserted, std::to_string(r));
      view.setSubItem(inserted, 1, "name " + std::to_string(r));
      view.setSubItem(inserted, 2, r % 5 ? "NULL" : "\xc3\xa9t\xc3\xa9");
    } else {
      view.insertRow(inserted, {std::to_string(r), "whole " + std::to_string(r), ""});
    }
    ++inserted;
    if (r == 700) counts.push_back(view.itemCount());
  }
  view.insertItem(0, "first");
  view.setSubItem(0, 2, "third");
  view.setSubItem(5, 1, "changed");
  view.deleteItem(10);
  counts.push_back(view.itemCount());
  view.setPageLabel("Page1 - [1000](1-1000) Records");
  view.enableNext(true);
  view.repaint();
}

}  // namespace

class RecordsViewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void workerCallsLeaveWhatTheHeadlessViewHolds() {
    HeadlessRecordsView expected;
    std::vector<int> expectedCounts;
    listSomeRows(expected, expectedCounts);

    RecordsView view;
    view.resize(800, 600);
    view.show();
    std::vector<int> counts;
    bool done = false;
    std::thread worker([&] {
      listSomeRows(view, counts);
      done = true;
    });
    QTRY_VERIFY(done);
    worker.join();
    QCOMPARE(counts, expectedCounts);

    const RecordsModel& model = *view.model();
    QCOMPARE(model.rowCount(), static_cast<int>(expected.items.size()));
    QCOMPARE(model.headerCount(), 3);
    QCOMPARE(headers(model, 3), (QStringList{"id", "name", "note"}));
    QCOMPARE(model.columnCount(), 4);  // and the empty column after them
    for (int r = 0; r < model.rowCount(); ++r) {
      const auto& item = expected.items[static_cast<size_t>(r)];
      QStringList wanted;
      for (size_t c = 0; c < 3; ++c) wanted << (c < item.size() ? QString::fromStdString(item[c]) : QString());
      QCOMPARE(rowTexts(model, r, 3), wanted);
    }
    QCOMPARE(view.pageLabel()->text(), QString("Page1 - [1000](1-1000) Records"));
    QVERIFY(view.nextButton()->isEnabled());
    QVERIFY(view.list()->isVisible());
  }

  void layoutAndTheResizeRule() {
    RecordsView view;
    view.resize(900, 500);
    view.show();
    QTest::qWait(10);
    view.showList(true);
    view.showPageLabel(true);
    view.showButtons(true);
    view.setPageLabel("Page2 - [1000](1001-2000) Records");
    QCOMPARE(view.definitionBox()->geometry(), QRect(0, 0, 900, 500));
    QCOMPARE(view.list()->geometry(), QRect(0, 0, 900, 465));
    QCOMPARE(view.previousButton()->geometry(), QRect(780, 469, 50, 25));
    QCOMPARE(view.nextButton()->geometry(), QRect(835, 469, 50, 25));
    QCOMPARE(view.pageLabel()->geometry(), QRect(10, 469, 490, 25));
    view.resize(700, 400);
    QTRY_COMPARE(view.pageLabel()->text(), QString("Records"));
    QCOMPARE(view.nextButton()->geometry(), QRect(635, 369, 50, 25));
  }
};

int runRecordsViewTest(int argc, char** argv) {
  RecordsViewTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace orodorev::ui::test

#include "RecordsViewTest.moc"
