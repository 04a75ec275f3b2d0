// Signals: what must still happen when one ends the program, and the ones
// that change the terminal under it.
//
// Every signal whose default action ends the process and that can be
// caught (Ctrl-C, a hang-up, termination, a crash, a timer, a broken
// pipe, a CPU limit ...) ends it the same way: the cleanup registered here
// runs (frame temporaries removed), the terminal is restored, and the
// signal's own default action follows, so the parent sees the signal.
// SIGXFSZ is ignored instead, so that a file-size limit makes the write
// fail and the program says so. The handlers do only async-signal-safe
// work.
//
// Ctrl-Z (SIGTSTP) restores the terminal before the program stops; when it
// goes on (SIGCONT) the terminal is taken again and a repaint is asked
// for; a window-size change (SIGWINCH) asks for one too. Those requests are
// flags that the program takes up where it waits (the handlers do not
// restart an interrupted read, so a wait for input wakes for them).
#ifndef TWEENOID_PLATFORM_INTERRUPT_H_
#define TWEENOID_PLATFORM_INTERRUPT_H_

namespace tweenoid {

// Installs the handlers (once). Signals left ignored by whoever started the
// program (nohup) stay ignored.
void interrupt_install();

// What the handlers call; each must be async-signal-safe, and null means
// none. `restore` gives the terminal back as it was (before the program
// stops or ends by a signal), `take` takes it again (when the program goes
// on after a stop), `cleanup` removes what a run leaves unfinished (before
// it ends by a signal).
void interrupt_set_terminal_hooks(void (*restore)(), void (*take)());
void interrupt_set_cleanup(void (*cleanup)());

// Whether the terminal asked for a repaint (it was resized, or the program
// went on after a stop) since the last call; clears the request.
bool interrupt_take_repaint();

// Blocks in the calling thread the signals that are not caused by the
// thread itself, so that only the program's first thread handles them
// (workers call it when they start; a crash is still handled where it
// happens).
void interrupt_block_in_this_thread();

// Unblocks them again. A thread starts with its creator's mask, so the
// program blocks them before it starts its workers and unblocks them
// after: no worker is ever without them blocked, not even at its start.
void interrupt_unblock_in_this_thread();

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_INTERRUPT_H_
