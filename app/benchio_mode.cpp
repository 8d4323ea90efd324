// Mode "benchio": the I/O performance analysis over a swap configuration given
// on the command line, and the main menu's entry for it.
#include "app/modes.h"
#include <algorithm>
#include <cstdint>
#include "app/settings_menus.h"
#include "app/swap_options.h"
#include "bench/swap/io_analysis.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/parallel/framework_registry.h"
#include "platform/system/system_info.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;

namespace {

// Sizes and counts are read strictly, as in every mode: a value that is not a
// number of the option's form ends the program instead of being read as 0.
int on_benchio_M(IoAnalysisSettings& s, Arguments& args) {
  s.set_memory(CommandLine::take_byte_size(args, "memory size"));
  return 0;
}

int on_benchio_PF(IoAnalysisSettings& s, Arguments& args) {
  const std::string& value = args.take_value();
  std::unique_ptr<BasicParallelizer> framework = make_parallelizer(value);
  if (!framework) {
    print_error_line("Unknown framework.");
    CommandLine::refuse();
  }
  s.framework = std::move(framework);
  return 0;
}

int on_benchio_TD(IoAnalysisSettings& s, Arguments& args) {
  const u64_t at = args.cursor;
  const u64_t n = CommandLine::take_count(args, "task decomposition");
  if (n > MAX_TASK_DECOMPOSITION) fatal_error("Invalid task decomposition: " + args.arguments[at]);
  s.tasks = n == 0 ? 1 : n;
  return 0;
}

int on_benchio_minIO(IoAnalysisSettings& s, Arguments& args) {
  if (const std::string refusal = s.set_min_io(CommandLine::take_byte_size(args, "minimum I/O size")); !refusal.empty())
    fatal_error(refusal);
  return 0;
}

// A refused configuration would test another folder than the one asked for.
int on_benchio_swap(IoAnalysisSettings& s, Arguments& args) {
  if (const std::string message = parse_swap_config(s.swap.config, args, is_benchio_option); !message.empty()) {
    print_error(message);
    CommandLine::refuse();
  }
  return 0;
}

const CommandLine::OptionTable<IoAnalysisSettings> benchio_options = {
    {"-M", on_benchio_M},         {"-PF", on_benchio_PF},     {"-TD", on_benchio_TD},
    {"-minIO", on_benchio_minIO}, {"-swap", on_benchio_swap},
};

}  // namespace

bool is_benchio_option(const std::string& key) { return benchio_options.find(key) != nullptr; }

int run_benchio_mode(Arguments& args) {
  IoAnalysisSettings settings;
  args.cursor++;
  while (args.cursor < args.count()) args.dispatch(benchio_options, settings, true);
  // Every refusal comes before the default configuration makes its folder in
  // the working folder, which the run does last. A refusal unwinds: the
  // folders a "-swap" configuration made go with the settings.
  // The minimum I/O size is held against the memory asked for, then (once
  // the refresh has raised the memory to the buffers and derived the global
  // size) against the memory the run takes.
  if (!settings.min_io_fits(false)) CommandLine::refuse();
  settings.refresh();
  if (!settings.min_io_fits()) CommandLine::refuse();
  if (!settings.run()) CommandLine::refuse();
  return 0;
}

void io_analysis_menu() {
  IoAnalysisSettings settings;
  settings.menu();
}

}  // namespace tarnex
