/*
 * Runs jobs one at a time in start order without blocking the caller: each new thread takes over
 * the previous thread and joins it before running its own job. A mutex-guarded counter tracks
 * started, unfinished jobs; join waits for it to reach zero, then joins the one thread left.
 */
#include "run/SerialWorker.h"

#include <exception>
#include <iostream>

namespace orodorev {

namespace {

void runGuarded(const std::function<void()>& job, const std::function<void(const std::string&)>& onFailure) {
  std::string failure;
  try {
    job();
    return;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "an error of unknown kind";
  }
  if (onFailure) {
    onFailure(failure);
  } else {
    std::cerr << "An unexpected error ended the work: " << failure << '\n';
  }
}

}  // namespace

SerialWorker::~SerialWorker() { join(); }

void SerialWorker::start(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // The job is counted before its thread exists. A job that starts another does so before its own
  // decrement below, so the count never falls to zero in between, and join also covers such jobs.
  ++running_;
  std::thread previous = std::move(last_);
  last_ = std::thread([this, previous = std::move(previous), job = std::move(job)]() mutable {
    if (previous.joinable()) previous.join();
    runGuarded(job, failureHandler_);
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
  });
}

void SerialWorker::join() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
  std::thread last = std::move(last_);
  lock.unlock();
  if (last.joinable()) last.join();
}

bool SerialWorker::running() const {
  std::lock_guard lock(mutex_);
  return running_ > 0;
}

}  // namespace orodorev
