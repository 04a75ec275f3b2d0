#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "match/match_command.h"
#include "mesh/isolated_import.h"
#include "platform/os.h"
#include "platform/staged_file.h"

int main(int argc, char** argv) {
  int status;
  if (tweenoid::serve_import_child(argc, argv, &status)) return status;
  tweenoid::staged_files_start("tweenoid-match");
  try {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tweenoid::run_match_command(args, tweenoid::os::usable_cpus(), std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // Unwound to here, so no temporary is left.
    std::cerr << "tweenoid-match: out of memory\n";
    return 1;
  }
}
