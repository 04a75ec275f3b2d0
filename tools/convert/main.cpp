#include <iostream>
#include <string>
#include <vector>

#include "convert/convert_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tweenoid::run_convert_command(args, std::cout, std::cerr);
}
