// The command lines of the companion programs, read with the C library's
// getopt_long: options and files in any order, "--" ending the options, a
// long option's value after '=' or as the next argument ("--fps=30",
// "--fps 30"), a short option's as the next argument ("-o DIR").
//
// An option must be given whole, as the programs have always taken them:
// an abbreviation ("--norm"), a value glued to a short option ("-j4") and
// short options run together ("-hx") are unknown options, so that an option
// added later never changes what an existing command line means.
#ifndef TWEENOID_COMPANION_COMMAND_LINE_H_
#define TWEENOID_COMPANION_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace tweenoid {

// An option a program takes: "--to" or "-o". One named "" is left out, so
// that a table of options keeps its order when a build lacks one.
struct OptionSpec {
  const char* name;
  bool takes_value;
};

// One argument of a command line, or a problem with one.
struct CommandLineItem {
  enum class Kind {
    kOption,         // `option` given, with `value` when it takes one
    kFile,           // a file name: `text`
    kUnknownOption,  // `text` is no option of the program
    kMissingValue,   // `option` is the last argument, without its value
    kUnwantedValue,  // `option` takes no value, and was given one after '='
  };
  Kind kind = Kind::kFile;
  int option = -1;    // the index of its OptionSpec, for the kinds that name one
  std::string text;   // the argument as given ("--fps=30", "cube.raw")
  std::string name;   // for an option, what was given before any '=' ("--center")
  std::string value;  // an option's value
};

// Reads `args` (without the program's name) against `specs`: the items in
// the order given, and after the first problem nothing more (the problem
// is the last item). Not for two threads at once: getopt_long keeps its
// state in globals.
std::vector<CommandLineItem> read_command_line(const std::vector<std::string>& args,
                                               const std::vector<OptionSpec>& specs);

// Whether `text` is, whole, a finite real number as the C library reads one
// ("12.5", "-1e3", " 7"), neither too large nor too small for a double;
// if so, sets `*value` to it.
bool parse_real(const std::string& text, double* value);

}  // namespace tweenoid

#endif  // TWEENOID_COMPANION_COMMAND_LINE_H_
