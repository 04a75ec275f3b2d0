// Threads for the frame loop's workers, started with a small stack and
// without exceptions: a thread that can't be started (no memory for its
// stack under a memory limit, a limit on threads) is reported, so that the
// run goes on with the workers it has.
#ifndef TWEENOID_PLATFORM_WORKER_THREADS_H_
#define TWEENOID_PLATFORM_WORKER_THREADS_H_

#include <functional>
#include <vector>

namespace tweenoid {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  // Waits for every thread started.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts up to `count` threads, the i-th running body(i). Returns how
  // many started: the first ones, up to the first that could not.
  int start(int count, std::function<void(int)> body);

  // Waits for every thread started to end.
  void join();

 private:
  struct Thread;
  static void* run(void* thread);
  std::vector<Thread*> threads_;
  std::function<void(int)> body_;
};

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_WORKER_THREADS_H_
