/*
 * Hands the command line to the shared companion entry point and runs the match on every usable
 * processor.
 */
#include "companion/companion_main.h"
#include "match/match_command.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  return tweenoid::companion_main(
      argc, argv, tweenoid::kMatchProgram,
      [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
        return tweenoid::run_match_command(args, tweenoid::os::usable_cpus(), out, err);
      });
}
