#include "platform/worker_threads.h"

#include <pthread.h>

#include <new>

namespace tweenoid {

namespace {

// The workers' stacks: their work is loops over buffers on the heap, and
// 8 MiB each (the usual default) would take a memory limit's room for
// nothing.
constexpr size_t kWorkerStack = size_t{512} << 10;

}  // namespace

struct WorkerThreads::Thread {
  pthread_t id;
  const std::function<void(int)>* body;
  int index;
};

void* WorkerThreads::run(void* thread) {
  const Thread* t = static_cast<const Thread*>(thread);
  (*t->body)(t->index);
  return nullptr;
}

WorkerThreads::~WorkerThreads() { join(); }

int WorkerThreads::start(int count, std::function<void(int)> body) {
  body_ = std::move(body);
  try {
    threads_.reserve(threads_.size() + static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  pthread_attr_setstacksize(&attr, kWorkerStack);
  int started = 0;
  for (; started < count; ++started) {
    Thread* t = new (std::nothrow) Thread{pthread_t(), &body_, started};
    if (t == nullptr) break;
    if (pthread_create(&t->id, &attr, run, t) != 0) {
      delete t;
      break;
    }
    threads_.push_back(t);
  }
  pthread_attr_destroy(&attr);
  return started;
}

void WorkerThreads::join() {
  for (Thread* t : threads_) {
    pthread_join(t->id, nullptr);
    delete t;
  }
  threads_.clear();
}

}  // namespace tweenoid
