/*
 * Passes the command line to companion_main with a callback that runs the view command, handing it
 * stderr as progress stream only on a terminal.
 */
#include <unistd.h>

#include <cstdio>

#include "companion/companion_main.h"
#include "view/view_command.h"

int main(int argc, char** argv) {
  return tweenoid::companion_main(
      argc, argv, tweenoid::kViewProgram,
      [](const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
        // The progress bar only where someone watches it.
        return tweenoid::run_view_command(args, out, err,
                                          isatty(STDERR_FILENO) == 1 ? stderr : nullptr);
      });
}
