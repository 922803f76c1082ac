#pragma once
// Runs jobs one at a time, each on a thread of its own. A new job's thread first waits
// for the previous job's thread to end, so the caller never blocks: a stopped worker
// may still be sending to the user-interface thread, which must stay free to answer.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orodorev {

class SerialWorker {
 public:
  SerialWorker() = default;
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // May be called from a running job.
  void start(std::function<void()> job);

  // What to do with an error that escapes a job (its text); without a handler it goes
  // to stderr. The job ends, the worker goes on with the next.
  void setFailureHandler(std::function<void(const std::string&)> handler) { failureHandler_ = std::move(handler); }

  // Waits until no job runs, including jobs that running jobs start. Never from a job.
  void join();

  // Whether a job has been started and not yet ended.
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  // Each thread joins its predecessor, so only the latest is left to join.
  std::thread last_;
  std::function<void(const std::string&)> failureHandler_;
};

}  // namespace orodorev
