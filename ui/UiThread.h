#pragma once
// Calls from worker threads into widgets, carried out on the thread that owns the
// widget. Calls from one worker run there in the order the worker made them, whether
// it waited for them (onUiThread) or not (postToUiThread).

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

// Hands f to the thread that owns context and returns at once; f runs after every
// call this thread handed or made to that thread before. Only for calls that answer
// nothing: the caller goes on without waiting, so f must own what it uses.
template <typename F>
void postToUiThread(QObject* context, F&& f) {
  if (QThread::currentThread() == context->thread()) return f();
  QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace orodorev::ui
