// The command line of tweenoid-match: what the arguments ask for, doing
// it, and every message and exit status the program gives.
//
//   tweenoid-match [OPTIONS] SOURCE TARGET OUT1 OUT2
//   tweenoid-match --help | --version
//
// SOURCE and TARGET are read as tweenoid-convert reads them (a triangle
// file by its .raw ending, any other file through the import library).
// OUT1 and OUT2 hold the same triangles in the same order, each written in
// the format its ending names: by default the layered match's (see
// layered_match.h), OUT1 the source and OUT2 the target; with --method
// radial, nearest or normal OUT1 is the source (cut finer with
// --subdivide) and OUT2 the same triangles with every point moved onto the
// target. With --both, OUT1 is the source followed by the target's
// triangles moved onto the source, and OUT2 the source moved onto the
// target followed by the target itself. Both outputs are
// written in full to temporaries before either replaces a file, so a run
// that fails leaves neither; only the second rename failing right after
// the first (its folder removed in between) could leave a new OUT1 beside
// an old OUT2, and that is reported too.
#ifndef TWEENOID_MATCH_MATCH_COMMAND_H_
#define TWEENOID_MATCH_MATCH_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "companion/program_output.h"

namespace tweenoid {

constexpr char kMatchProgram[] = "tweenoid-match";

// The most times --subdivide may cut (4^8 = 65,536 triangles per triangle).
constexpr int kMaxSubdivide = 8;

// The most triangles an output may hold, so that a run stays within a
// machine's memory (about 150 bytes each while matching).
constexpr unsigned long long kMaxMatchTriangles = 1ull << 25;

// Runs the program on `args` (without the program name) with `workers`
// threads for the queries: help and version go to `out`, what was done and
// every error to `err` as "tweenoid-match: ..." lines in UTF-8, with the
// control bytes of file names and file content escaped. Returns the exit
// status (see program_output.h). A usage error adds a hint to try --help.
int run_match_command(const std::vector<std::string>& args, int workers, std::ostream& out,
                      std::ostream& err);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_MATCH_COMMAND_H_
