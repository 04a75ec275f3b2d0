// The text console: a screen of 80 × 25 character cells, each a code page
// 437 glyph and a colour, with a cursor, and the standard streams that share
// that cursor. The program draws on the model; the model is shown on the
// controlling terminal with VT/ANSI escape sequences and UTF-8 glyphs.
//
// Where it shows is decided once, at console_open(): the controlling
// terminal (/dev/tty, whatever the standard streams are redirected to),
// unless there is none or TERM is unset or "dumb"; then the model is kept
// and nothing is shown. The terminal is drawn from the model only, in one
// write of the cells that changed: text of the standard streams that goes
// to the terminal, and the echo of what is typed there, land on the model
// first. While the console shows and standard input is the terminal, the
// program owns the terminal's input: the line discipline neither echoes
// nor collects lines (signals such as Ctrl-C stay on), and the program
// echoes what is typed through the model. The terminal is brought back as
// it was when the program ends, however it ends, and while it is stopped
// (Ctrl-Z); when it goes on, or the window changes size, the whole screen
// is drawn again.
//
// A terminal smaller than the model shows the part of it that holds the
// rows in use, down to the cursor, so that what the program wrote stays in
// sight and the shell's prompt comes below it.
//
// The model is a Screen (console/screen.h), one for the program, which the
// console's operations below (clrscr, textcolor, gotoxy, cprintf) draw on.
#ifndef TWEENOID_PLATFORM_CONSOLE_H_
#define TWEENOID_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/compiler.h"

namespace tweenoid {

// Decides where the console shows (see the file comment), puts the model at
// its start-up state (blank cells in the default colours, cursor at 1, 1),
// takes the terminal's input when standard input is the terminal, and
// arranges for the terminal to be restored at exit and on every signal
// that ends or stops the program. Safe to call again: it starts afresh.
void console_open();

// Brings the terminal up to date, gives it back as it was (modes, colour)
// and leaves its cursor at the model's. The program calls it once at the
// end; it also runs at exit.
void console_close();

// Whether the model is shown on a terminal.
bool console_shown();

// Whether the program reads standard input from the terminal itself, with
// the line discipline's echo and line editing off (see the file comment).
bool console_owns_input();

// Fills the screen with blanks in the current colour; cursor to 1, 1.
void clrscr();

// Sets the foreground (0 to 15, plus 128 for the blink bit, as on the text
// screen) of the current colour and keeps its background. Changes nothing
// already on the screen.
void textcolor(int color);

// Moves the cursor to column x, row y, counted from 1 at the top left; a
// position outside the screen is ignored.
void gotoxy(int x, int y);

// Formats like printf and writes the CP437 text at the cursor in the
// current colour. "\r" returns to column 1, "\n" moves down one row in the
// same column; text past the right edge goes on at column 1 of the next
// row; moving below the last row scrolls the screen up.
void cprintf(const char* format, ...) TWEENOID_PRINTF_FORMAT(1, 2);

// Brings the terminal up to date with the model now, drawing the whole
// screen again first when the terminal asked for it (a resize, a return
// from a stop).
void console_refresh();

// Text of a standard stream that goes to the terminal: it lands on the
// model's cells at the cursor without taking the current colour, and moves
// the cursor as a terminal does ("\n" goes to column 1 of the next row);
// then the terminal is brought up to date. `text` is CP437.
void console_stream_text(std::string_view text);

// The echo of a line being typed: console_echo_begin() marks the cursor as
// where it starts; console_echo_edit() shows `echo` (CP437, one cell per
// byte, as stream text lands) in place of what was shown since, of which
// the first `keep` cells are shown already, and leaves the cursor after
// it. It costs what changed, not the whole line, so that a long paste
// takes time in proportion to its length; console_refresh() then shows it
// on the terminal. When what is kept ends above the screen (scrolled off),
// the screen goes back to show its end.
void console_echo_begin();
void console_echo_edit(std::string_view echo, size_t keep);

// Moves the cursor to column 1 of the first row below without text (the
// screen scrolls when there is none) when it stands after text on its row,
// so that what the streams write next starts on a row of its own.
void console_start_row();

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_CONSOLE_H_
