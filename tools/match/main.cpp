#include <iostream>
#include <string>
#include <vector>

#include "match/match_command.h"
#include "match/parallel_for.h"
#include "platform/os.h"
#include "platform/staged_file.h"

int main(int argc, char** argv) {
  tweenoid::staged_files_start();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tweenoid::run_match_command(args, tweenoid::os::usable_cpus(), std::cout, std::cerr);
}
