/*
 * Sets up the process around a program's command and turns a std::bad_alloc that escapes it into
 * an error line and an exit status.
 */
#include "companion/companion_main.h"

#include <iostream>
#include <new>

#include "companion/program_output.h"
#include "mesh/isolated_import.h"
#include "platform/staged_file.h"

namespace tweenoid {

int companion_main(int argc, char** argv, const char* program, const CompanionCommand& command) {
  int status;
  if (serve_import_child(argc, argv, &status)) return status;
  staged_files_start(program);
  const ProgramOutput io(program, std::cout, std::cerr);
  try {
    // With argc 0 there is no program name to skip, and the range is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return command(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    return io.fail(Status::error("out of memory"));
  }
}

}  // namespace tweenoid
