// How a program that caught an ending signal ends once its clean-up is
// done: by that signal's own default action, so that its parent (a shell,
// make) sees the death by the signal it sent.
#ifndef TWEENOID_PLATFORM_SIGNAL_END_H_
#define TWEENOID_PLATFORM_SIGNAL_END_H_

namespace tweenoid {

// Ends the program by `sig`'s default action, now: the handler set back,
// the signal unblocked and raised. The first process of a PID namespace (a
// container's) is spared signals left to their default action, so there
// it ends with 128 + sig, the status a shell gives a death by that signal,
// instead of going on without the temporaries just removed.
// Async-signal-safe.
[[noreturn]] void end_by_signal(int sig);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_SIGNAL_END_H_
