// Threads that start a piece of work together.
#pragma once

#include <condition_variable>
#include <mutex>

/// Lets a number of threads go on together, once all of them have arrived.
/// std::latch would do, but in the Windows build's C++ runtime (GCC 12's)
/// its wait reads the count before it takes the mutex of the condition
/// variable it sleeps on, and the last count-down notifies without that
/// mutex: a thread between the two sleeps for ever (under wine, in a few
/// runs out of a hundred).
class QOBStartLine {
 public:
  explicit QOBStartLine(int iThreads) : _missing(iThreads) {}
  QOBStartLine(const QOBStartLine&) = delete;
  QOBStartLine& operator=(const QOBStartLine&) = delete;

  /// Arrives, and waits until every thread has.
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(_mutex);
    if (--_missing == 0)
      _allThere.notify_all();
    else
      _allThere.wait(lock, [this] { return _missing == 0; });
  }

 private:
  std::mutex _mutex;
  std::condition_variable _allThere;
  int _missing;
};
