// What must still happen when a signal ends the program (Ctrl-C, a hang-up,
// termination, a crash): the terminal's colours restored, and a frame file that was
// being written removed, so that no half-written frame is left looking
// like a complete one. The handlers do only async-signal-safe work and then
// end the program by the same signal.
#ifndef TWEENOID_PLATFORM_INTERRUPT_H_
#define TWEENOID_PLATFORM_INTERRUPT_H_

namespace tweenoid {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash
// signals SIGABRT, SIGSEGV, SIGBUS and SIGFPE (once).
void interrupt_install();

// The terminal to restore and the bytes that restore it (kept by pointer:
// a string literal), or fd < 0 for none.
void interrupt_set_terminal(int fd, const char* restore);

// The file to remove if a signal comes, copied; nullptr for none.
void interrupt_set_partial_file(const char* path);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_INTERRUPT_H_
