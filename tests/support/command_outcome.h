// A companion program's command run in this process: its exit status and
// what it wrote to its two streams.
#ifndef TWEENOID_TESTS_SUPPORT_COMMAND_OUTCOME_H_
#define TWEENOID_TESTS_SUPPORT_COMMAND_OUTCOME_H_

#include <ostream>
#include <sstream>
#include <string>

namespace tweenoid {

struct CommandOutcome {
  int status;
  std::string out, err;
};

// Runs `command(out, err)`, a program's run function given its two
// streams, on two string streams.
template <class Command>
CommandOutcome run_command(Command command) {
  std::ostringstream out, err;
  const int status = command(out, err);
  return {status, out.str(), err.str()};
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_COMMAND_OUTCOME_H_
