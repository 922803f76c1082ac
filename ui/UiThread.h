#pragma once
// Calls from worker threads into widgets. Each call runs on the thread that owns the
// widget while the calling thread waits, so a worker sees its calls take effect in
// the order it made them, and may pass references to its own data.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>

namespace orodorev::ui {

template <typename F>
auto onUiThread(QObject* context, F&& f) -> decltype(f()) {
  using Result = decltype(f());
  if (QThread::currentThread() == context->thread()) return f();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace orodorev::ui
