#include "app/startup.h"

int main(int argc, char** argv) {
  tarnex::init_process(argc, argv);
  kzp::CommandLine::Arguments args(argc, argv);
  return tarnex::run_program(args);
}
