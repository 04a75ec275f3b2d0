// The main() of every companion program, around its command. In order:
//   - the hidden mode of an import child is served before anything else
//     (see mesh/isolated_import.h), while the process has one thread;
//   - the staged files' clean-up is begun, so that a signal that ends the
//     program removes its temporaries (see platform/staged_file.h);
//   - the command runs on the arguments with standard output and standard
//     error, and its result is the exit status;
//   - running out of memory ends the program with "PROGRAM: out of memory"
//     and kExitFileError: unwound to here, it leaves no temporary.
// It is built apart from the rest of tools/companion/, as
// tweenoid_companion_main, since it serves the import child of the mesh
// library, which is built on tweenoid_companion.
#ifndef TWEENOID_COMPANION_COMPANION_MAIN_H_
#define TWEENOID_COMPANION_COMPANION_MAIN_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tweenoid {

// A program's command: its arguments (without the program name) and its
// two streams, returning the exit status.
using CompanionCommand =
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>;

// Runs the program `program` ("tweenoid-view") as above; main() returns
// what this returns.
int companion_main(int argc, char** argv, const char* program, const CompanionCommand& command);

}  // namespace tweenoid

#endif  // TWEENOID_COMPANION_COMPANION_MAIN_H_
