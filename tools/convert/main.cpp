/*
 * Hands the converter's command function to companion_main, whose result becomes the exit status.
 */
#include "companion/companion_main.h"
#include "convert/convert_command.h"

int main(int argc, char** argv) {
  return tweenoid::companion_main(argc, argv, tweenoid::kConvertProgram,
                                  tweenoid::run_convert_command);
}
