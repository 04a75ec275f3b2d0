#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "mesh/isolated_import.h"
#include "platform/staged_file.h"
#include "view/view_command.h"
#include "view/view_options.h"

int main(int argc, char** argv) {
  int status;
  if (tweenoid::serve_import_child(argc, argv, &status)) return status;
  tweenoid::staged_files_start(tweenoid::kViewProgram);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tweenoid::run_view_command(args, std::cout, std::cerr,
                                    isatty(STDERR_FILENO) == 1 ? stderr : nullptr);
}
