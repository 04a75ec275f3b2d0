// The command line of tweenoid-view: drawing triangle files and mesh files
// as PNG pictures, a contact sheet, an animated GIF or a page (see
// view_options.h for the command line), and every message and exit status
// the program gives.
//
// A run reads every file twice. The first pass only finds the box around
// all of them, so that one camera serves the whole sequence, and checks
// every file before any output is begun; the second draws. Holding one
// object per thread instead of the whole sequence keeps memory small.
#ifndef TWEENOID_VIEW_VIEW_COMMAND_H_
#define TWEENOID_VIEW_VIEW_COMMAND_H_

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "companion/program_output.h"

namespace tweenoid {

constexpr char kViewProgram[] = "tweenoid-view";

// Runs the program on `args` (without the program name): help and version
// go to `out`, what was done and every error to `err` as "tweenoid-view:
// ..." lines in UTF-8, and the progress bar to `progress` (standard error
// when it is a terminal), or nowhere when that is null. Returns the exit
// status (see program_output.h). A usage error adds a hint to try --help.
int run_view_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::FILE* progress);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_VIEW_COMMAND_H_
