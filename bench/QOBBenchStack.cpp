#include "QOBBenchStack.h"

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace qobbench {
namespace {
constexpr std::size_t kStackSize = std::size_t{8} << 20;
constexpr unsigned char kPaint = 0xA5;

struct Job {
  const std::function<void()>* work;
  std::exception_ptr error;
};

void* Run(void* iJob) {
  Job& job = *static_cast<Job*>(iJob);
  try {
    (*job.work)();
  } catch (...) {
    job.error = std::current_exception();
  }
  return nullptr;
}
}  // namespace

std::size_t StackBytesUsed(const std::function<void()>& iWork) {
  // The stack grows down: the lowest byte that is no longer paint marks the
  // deepest point the thread reached.
  std::vector<unsigned char> stack(kStackSize, kPaint);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack.data(), stack.size());
  Job job{&iWork, nullptr};
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &Run, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("cannot start the measuring thread");
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
  std::size_t untouched = 0;
  while (untouched < stack.size() && stack[untouched] == kPaint) ++untouched;
  return stack.size() - untouched;
}

}  // namespace qobbench
