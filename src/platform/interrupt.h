// Signals: what must still happen when one ends the program, and the ones
// that change the terminal under it.
//
// Every signal whose default action ends the process and that can be
// caught (Ctrl-C, a hang-up, termination, a crash, a timer, a broken
// pipe, a CPU limit ...) ends it the same way: the cleanup registered here
// runs (frame temporaries removed), the terminal is restored, and the
// signal's own default action follows, so the parent sees the signal.
// That is done once, by the first thread a signal reaches; a signal that
// reaches another thread meanwhile waits for it to be done. The program's
// first thread takes every signal sent from outside (kill), even a crash
// signal that found a worker; a real crash is handled where it happens. SIGXFSZ is
// ignored instead, so that a file-size limit makes the write fail and the
// program says so. The handlers do only async-signal-safe work.
//
// Ctrl-Z (SIGTSTP) restores the terminal before the program stops; when it
// goes on (SIGCONT) the terminal is taken again and a repaint is asked
// for; a window-size change (SIGWINCH) asks for one too. Those requests are
// flags that the program takes up where it waits (the handlers do not
// restart an interrupted wait, so a wait for input wakes for them).
//
// The stop is the one the terminal sent, kept pending until the terminal
// is restored: under a wrapper that stops at once (a shell script, make),
// the shell's `fg` may come first, and its SIGCONT then cancels the stop
// as the kernel cancels any pending stop, so the program goes on rather
// than stopping with no one left to continue it. SIGTSTP is therefore
// kept blocked in every thread (threads started later must keep it so),
// and a small thread of this module watches for it. Where that thread
// can't be started, a handler stops the program, which leaves a moment in
// which a SIGCONT is lost.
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
// it ends by a signal). `restore` must not stop the program when it is no
// longer in the terminal's foreground: under a wrapper that stops at once
// on Ctrl-Z (a shell script, make), the shell can take the terminal back
// before the program's own handler has run. They may be set from any
// thread, and are read by handlers on any thread.
void interrupt_set_terminal_hooks(void (*restore)(), void (*take)());
void interrupt_set_cleanup(void (*cleanup)());

// Waits until `fd` has input to read (or its end, or an error, for the
// read to tell): returns true then. Returns false when the wait ended for
// a signal (a resize, a return from a stop): the program draws what is
// asked and waits again. A stop (Ctrl-Z) that comes meanwhile is taken
// here, before anything more is read, so that the shell's input is left
// to the shell.
bool interrupt_wait_for_input(int fd);

// Whether the terminal asked for a repaint (it was resized, or the program
// went on after a stop) since the last call; clears the request.
bool interrupt_take_repaint();

// Blocks in the calling thread the signals that are not caused by the
// thread itself, so that only the program's first thread handles them
// (the program blocks them before it starts its workers, which start so;
// a crash is still handled where it happens).
void interrupt_block_in_this_thread();

// Gives the calling thread back the mask it had before its last
// interrupt_block_in_this_thread(). A thread starts with its creator's
// mask, so the program blocks the signals before it starts its workers and
// gives its own mask back after: no worker is ever without them blocked,
// not even at its start (SIGTSTP stays blocked everywhere, as the stop
// needs).
void interrupt_unblock_in_this_thread();

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_INTERRUPT_H_
