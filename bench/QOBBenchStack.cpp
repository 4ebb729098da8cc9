/*
 * Runs a callable on a new pthread with a stack of the requested size, either to give it room or
 * to measure how deep it goes. Both entry points prepare the thread attributes and pass them to
 * one helper, which starts the thread, joins it and rethrows what the work threw.
 */
#include "QOBBenchStack.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace qobbench {
namespace {
constexpr unsigned char kPaint = 0xA5;

struct Job {
  const std::function<void()>* work;
  std::exception_ptr error;
};

void* Run(void* iJob) {
  Job& job = *static_cast<Job*>(iJob);
  // An exception leaving a thread's start function would terminate the process, so it is carried
  // back through the job.
  try {
    (*job.work)();
  } catch (...) {
    job.error = std::current_exception();
  }
  return nullptr;
}

/// Runs `iWork` on a thread started with `iAttributes` (which it destroys)
/// and waits for it.
void RunThread(pthread_attr_t& iAttributes, const std::function<void()>& iWork) {
  // The thread reaches this local by pointer; the join keeps it alive until the thread ends.
  Job job{&iWork, nullptr};
  pthread_t thread;
  const int started = pthread_create(&thread, &iAttributes, &Run, &job);
  pthread_attr_destroy(&iAttributes);
  if (started != 0) throw std::runtime_error("cannot start a thread: error " + std::to_string(started));
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}
}  // namespace

std::size_t StackBytesUsed(const std::function<void()>& iWork, std::size_t iStackBytes) {
  // The stack grows down: the lowest byte that is no longer paint marks the
  // deepest point the thread reached.
  std::vector<unsigned char> stack(iStackBytes, kPaint);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The thread runs in the vector's own storage, so the buffer must outlive the join in RunThread.
  if (pthread_attr_setstack(&attributes, stack.data(), stack.size()) != 0) {
    pthread_attr_destroy(&attributes);
    throw std::invalid_argument("cannot give a thread a stack of " + std::to_string(iStackBytes) + " bytes");
  }
  RunThread(attributes, iWork);
  // With 8388608 bytes and the first changed byte at offset 8380416, the result is 8192.
  const auto touched = std::find_if(stack.begin(), stack.end(), [](unsigned char c) { return c != kPaint; });
  return static_cast<std::size_t>(stack.end() - touched);
}

void RunOnStack(std::size_t iStackBytes, const std::function<void()>& iWork) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Refused, for one, when the size is below PTHREAD_STACK_MIN.
  if (pthread_attr_setstacksize(&attributes, iStackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    throw std::invalid_argument("cannot give a thread a stack of " + std::to_string(iStackBytes) + " bytes");
  }
  RunThread(attributes, iWork);
}

}  // namespace qobbench
