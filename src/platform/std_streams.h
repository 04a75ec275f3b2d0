// The standard streams as the dialogue and the failure messages use them.
// They share the terminal's cursor with the console: the console is
// brought up to date before anything is written to them or read from them,
// and what they put on the terminal (prompts, the echo of typed answers,
// messages) is followed on the console's model, so that the two never
// disagree about where the cursor stands.
#ifndef TWEENOID_PLATFORM_STD_STREAMS_H_
#define TWEENOID_PLATFORM_STD_STREAMS_H_

#include <string_view>

namespace tweenoid {

// Writes CP437 text to standard output, as UTF-8. Unbuffered while standard
// output is a terminal, so a prompt without a line end shows at once;
// otherwise kept until standard input is read, a failure is reported or the
// program ends.
void write_stdout(std::string_view cp437);

// The next byte of standard input, without taking it, or -1 at its end (or
// on a read error). Reads a block when none is waiting, after writing out
// pending output; a terminal delivers a line at a time and echoes it.
int peek_stdin();

// Takes the byte that peek_stdin() returned.
void take_stdin();

// Writes pending standard output.
void flush_stdout();

// Writes one failure message of the program (messages.h: CP437, without
// its line end) to standard error as one UTF-8 line. On the console it starts on a row of its own:
// when the cursor stands after text, it moves to column 1 of the first
// row below without text first (no byte is added to the message).
void report_failure(std::string_view cp437);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_STD_STREAMS_H_
