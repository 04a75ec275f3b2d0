// The temporaries of staged files (staged_file.h) that still exist, known
// to signal handlers, so that a program ended by a signal leaves none: on
// every signal whose default action ends the process and that can be
// caught (Ctrl-C, a hang-up, termination, a crash, a timer, a broken pipe,
// a CPU limit ...) the handler removes them all and the signal's own
// default action follows, so the parent sees the signal. SIGXFSZ is
// ignored instead, so that a file-size limit makes a write fail and the
// program says so.
//
// Any thread may take a signal while others go on creating, renaming and
// removing temporaries. A thread does that inside a Section, which holds
// back the signals from outside in that thread (so that they go to another
// or wait for its end; a fault's signal sent by another process, which
// can't be held back, is taken when the Section ends), and the handler first stops new Sections, then
// waits (a bounded time) for those under way to end before it removes what
// is registered: a name is never made without being registered, nor
// forgotten while it exists. The handlers do only async-signal-safe work;
// registering is not done in one.
#ifndef TWEENOID_PLATFORM_STAGED_CLEANUP_H_
#define TWEENOID_PLATFORM_STAGED_CLEANUP_H_

#include <cstddef>

namespace tweenoid {
namespace staged_cleanup {

// Installs the handlers (once). Signals left ignored by whoever started the
// program (nohup) stay ignored.
void install();

// The part of a thread's work that makes, renames or removes a registered
// temporary. Sections nest; the outermost counts. Once a signal is being
// handled, a thread that begins one waits for the end of the program.
class Section {
 public:
  Section();
  ~Section();
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
};

// Removes every registered temporary now, as a handler does, and lets no
// new one be made: for a program about to end otherwise than by
// returning (std::terminate). Async-signal-safe.
void remove_all();

// Registers `path` for removal at a signal (within a Section). Returns its
// handle. Throws std::bad_alloc when memory is short.
size_t add(const char* path);

// Forgets the path of `handle` (within a Section): it was renamed or
// removed.
void forget(size_t handle);

}  // namespace staged_cleanup
}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_STAGED_CLEANUP_H_
