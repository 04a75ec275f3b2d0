/*
 * Restores a signal's default action before raising it, so no handler runs again.
 */
#include "platform/signal_end.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace tweenoid {

void end_by_signal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A signal is normally blocked inside its own handler, where raise() would only leave it
  // pending.
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

}  // namespace tweenoid
