// How long a listing page of 1000 rows takes to appear in the window once its rows
// are decoded. Lists a real table twice per run, into a view without a window and
// into the window's records view from a worker thread (painted at the end); the
// difference is the window's share. Then the same for 1000 ready-made rows of ten
// columns, inserted cell by cell and row by row.
//
//   listing_view_bench [--runs N] [FILE.mdf] [TABLE]
//   default: the corpus Northwind file and dbo.Order Details; draws offscreen

#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ApplicationState.h"
#include "app/HeadlessFrame.h"
#include "app/HeadlessRecordsView.h"
#include "browser/RecordBrowser.h"
#include "catalog/Catalog.h"
#include "storage/DatabaseFile.h"
#include "ui/FrameBridge.h"
#include "ui/MainFrame.h"
#include "ui/RecordsView.h"
#include "ui/Startup.h"

using namespace orodorev;
using Clock = std::chrono::steady_clock;

namespace {

double threadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct WindowTime {
  double wall = 0;       // until the page is on screen
  double interface = 0;  // of it, the user-interface thread's own work
};

// Runs work on a worker thread while this thread handles the window's events, then
// paints the records list.
WindowTime timeInWindow(ui::MainFrame& frame, const std::function<void()>& work) {
  auto start = Clock::now();
  double cpuStart = threadCpuMilliseconds();
  QEventLoop loop;
  std::thread worker([&] {
    work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QCoreApplication::processEvents();
  frame.recordsView()->list()->viewport()->repaint();
  return {millisecondsSince(start), threadCpuMilliseconds() - cpuStart};
}

void insertReadyRows(RecordsViewPort& view, FramePort& frame, bool wholeRows) {
  view.deleteAllItems();
  std::vector<std::string> texts(10);
  for (int r = 0; r < 1000; ++r) {
    for (int c = 0; c < 10; ++c) texts[static_cast<size_t>(c)] = "value " + std::to_string(r * 10 + c);
    if (wholeRows) {
      view.insertRow(r, texts);
    } else {
      view.insertItem(r, texts[0]);
      for (int c = 1; c < 10; ++c) view.setSubItem(r, c, texts[static_cast<size_t>(c)]);
    }
    frame.setCaptionText(" row " + std::to_string(r + 1) + " inserted");
  }
  view.repaint();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::vector<std::string> positional;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++k]));
    } else {
      positional.push_back(argv[k]);
    }
  }
  std::string path = positional.size() > 0 ? positional[0] : ORODOREV_CORPUS_DIR "/v655_northwind.mdf";
  std::string table = positional.size() > 1 ? positional[1] : "dbo.Order Details";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ui::initResources();

  HeadlessFrame quiet;
  quiet.setRecording(false);
  DatabaseFile file(path, false, &quiet);
  if (!file.opened()) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return 1;
  }
  Catalog catalog(&file);
  loadCatalog(file, catalog, path);

  ui::FrameHooks hooks;
  hooks.exitProcess = [](int) {};
  ui::MainFrame frame(QString(), hooks);
  frame.resize(1280, 800);
  frame.show();
  ui::FrameBridge bridge(frame);

  std::vector<double> headless, window, windowCpu, cells, cellsCpu, rows, rowsCpu;
  int listed = 0;
  for (int run = 0; run < runs; ++run) {
    HeadlessRecordsView view;
    RecordBrowser browser(file, catalog, quiet, view);
    auto start = Clock::now();
    browser.listTable(table, "U ", false);
    headless.push_back(millisecondsSince(start));
    listed = view.itemCount();

    RecordBrowser shown(file, catalog, bridge, *frame.recordsView());
    WindowTime listing = timeInWindow(frame, [&] { shown.listTable(table, "U ", false); });
    window.push_back(listing.wall);
    windowCpu.push_back(listing.interface);
    WindowTime byCell = timeInWindow(frame, [&] { insertReadyRows(*frame.recordsView(), bridge, false); });
    cells.push_back(byCell.wall);
    cellsCpu.push_back(byCell.interface);
    WindowTime byRow = timeInWindow(frame, [&] { insertReadyRows(*frame.recordsView(), bridge, true); });
    rows.push_back(byRow.wall);
    rowsCpu.push_back(byRow.interface);
  }
  std::printf("%s %s: %d rows listed, median of %d runs\n", path.c_str(), table.c_str(), listed, runs);
  std::printf("  decoded without a window     %8.1f ms\n", median(headless));
  std::printf("  listed into the window       %8.1f ms (window's share %.1f ms; interface thread busy %.1f ms)\n",
              median(window), median(window) - median(headless), median(windowCpu));
  std::printf("1000 ready rows of 10 columns, a caption per row, painted:\n");
  std::printf("  cell by cell                 %8.1f ms (interface thread busy %.1f ms)\n", median(cells),
              median(cellsCpu));
  std::printf("  row by row                   %8.1f ms (interface thread busy %.1f ms)\n", median(rows),
              median(rowsCpu));
  return 0;
}
