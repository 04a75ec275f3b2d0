// Frame files committed whole. A frame is written under a hidden temporary
// name in its folder, ".NAME.tmp-PID" (NAME the frame file's own name, PID
// the process's), and renamed to NAME only once it is complete, so that no
// signal, crash or kill ever leaves a partial frame under a frame name.
// What a signal interrupts is removed by the signal handler; what a kill
// that can't be caught (SIGKILL) leaves is a hidden name that the next run
// of the same output removes.
//
// A run holds an exclusive lock (flock) on every temporary it has made,
// from the moment it makes it until the frame is renamed: that, and not
// the process number, tells a live run's temporary from a dead one's, so
// that a run in another PID namespace (a container) or on another machine
// sharing the folder never takes a live run's temporaries for stale. The
// descriptor that holds the lock stays open until the rename.
//
// A run's frame files and their temporaries are named from a prefix as
// text/frame_names.h names them (PREFIX, the frame number, ".raw"); which
// temporaries are stale, and their removal, are this module's. The module
// holds one run's state (a signal handler needs it). frames_begin and
// frames_end are called from one thread with no other using the module;
// in between, any thread may create and commit frames, each frame by one
// thread at a time.
#ifndef TWEENOID_PLATFORM_FRAME_FILES_H_
#define TWEENOID_PLATFORM_FRAME_FILES_H_

#include <cstddef>

namespace tweenoid {

// Starts a run whose frames 0 to `last` are named from `prefix` (a
// frame_prefix(), copied), and arranges for its temporaries to be removed
// if a signal ends the program. Removes the temporaries of this prefix
// that no live run holds.
void frames_begin(const char* prefix, int last);

// Ends the run: discards what is left of it; nothing is left to remove
// any more.
void frames_end();

// Makes the temporary of `frame`, when its frame file could be opened as
// mode "w+" opens it: not a folder, FIFO, device or socket, not a file the
// user may not write, in a folder that exists and may be written. Returns
// a descriptor open for writing, which the module keeps (the commit, or
// the run's end, closes it), or -1 with the reason in *error; never waits
// (a FIFO of that name is refused at once). Refuses, with EEXIST, a
// temporary of that name that a live run holds.
int frame_create(int frame, int* error);

// Renames the temporary of `frame`, written, to the frame's name, and
// closes it. Returns false, with the reason in *error, when closing what
// was written reports an error or the rename fails; the temporary is gone
// then.
bool frame_commit(int frame, int* error);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_FRAME_FILES_H_
