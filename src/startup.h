// Start-up and the questions: the program's whole dialogue. Clears the
// screen, shows the two-line banner, asks for the two object files, the
// output name and the frame count, stores the answers in the Morph state
// and hands over to the frame loop.
#ifndef TWEENOID_STARTUP_H_
#define TWEENOID_STARTUP_H_

namespace tweenoid {

// Runs the program once; returns its exit status: the frame loop's result,
// or 1 when an answer does not fit (a name longer than kNameMax bytes, a
// frame count outside -32768 to 32767), which is refused before any file
// is written. Answers are otherwise stored as typed; input that ends early
// leaves the rest empty (frame count 0).
int startup();

}  // namespace tweenoid

#endif  // TWEENOID_STARTUP_H_
