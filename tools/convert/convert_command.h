// The command line of tweenoid-convert: which conversion the arguments ask
// for, doing it, and every message and exit status the program gives.
//
//   tweenoid-convert [--normalize] IN OUT   convert by the file name endings
//   tweenoid-convert --count FILE           print the number of triangles
//   tweenoid-convert --help | --version
//
// Any readable format goes to any writable one through a triangle list; the
// everyday directions are mesh file to triangle file and back.
#ifndef TWEENOID_CONVERT_CONVERT_COMMAND_H_
#define TWEENOID_CONVERT_CONVERT_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

#include "companion/program_output.h"

namespace tweenoid {

constexpr char kConvertProgram[] = "tweenoid-convert";

// Runs the program on `args` (without the program name): results (help,
// version, a count) go to `out`, what was done and every error to `err`
// as "tweenoid-convert: ..." lines in UTF-8. Returns the exit status (see
// program_output.h). A usage error adds a hint to try --help; a file error
// leaves no output file behind.
int run_convert_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tweenoid

#endif  // TWEENOID_CONVERT_CONVERT_COMMAND_H_
