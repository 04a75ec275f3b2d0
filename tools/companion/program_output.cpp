/*
 * Writes a program's lines to its two streams and maps how the work ended to an exit status. Lines
 * passed to result() and say() are escaped, while the help text goes out as it is.
 */
#include "companion/program_output.h"

#include "text/message_text.h"

namespace tweenoid {

void ProgramOutput::result(const std::string& line) const { out_ << escape_controls(line) << "\n"; }

void ProgramOutput::say(const std::string& line) const {
  err_ << program_ << ": " << escape_controls(line) << "\n";
}

int ProgramOutput::fail(const Status& failure) const {
  say(failure.message());
  return kExitFileError;
}

std::optional<int> ProgramOutput::end_command_line(const Status& usable, bool help, bool version,
                                                   const std::string& help_text) const {
  // A wrong command line is reported even when help was asked for too.
  if (!usable.ok()) {
    say(usable.message());
    err_ << "Try '" << program_ << " --help' for more information.\n";
    return kExitUsage;
  }
  if (help) {
    out_ << help_text;
    return kExitDone;
  }
  if (version) {
    out_ << program_ << " " << TWEENOID_VERSION << "\n";
    return kExitDone;
  }
  return std::nullopt;
}

}  // namespace tweenoid
