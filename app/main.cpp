/*
 * Entry point: prepares the command-line arguments as UTF-8, wraps them, and returns run_program's
 * exit code.
 */
#include "app/startup.h"
#include "platform/console/console.h"

int main(int argc, char** argv) {
  kzp::init_arguments_utf8(argc, argv);
  kzp::CommandLine::Arguments args(argc, argv);
  return tarnex::run_program(args);
}
