// kelvtool, the administrator's command line. Each command is a file of its own, named after it;
// kCommands (kelvtool.cpp) lists those the first argument chooses.
#pragma once

#include <chrono>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace kelv::tools {

constexpr int kExitOk = 0;
constexpr int kExitData = 1;   // the data or the folder does not allow what was asked
constexpr int kExitUsage = 2;  // the command line is wrong
constexpr int kExitBusy = 3;   // the folder's lock was not given within --wait

struct ToolIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool in_is_terminal = false;  // read secrets without echo from the terminal on standard input
  bool out_is_terminal = false;  // standard output is shown on a terminal
  bool quiet = false;           // -q: nothing on io.err when the command succeeds
  // Standard error written raw when it is a terminal, else null: for tools/progress.h only.
  std::ostream* progress = nullptr;
  // How long a command works before its progress line starts: quick work shows none.
  std::chrono::milliseconds progress_after{0};
};

// Where a command says what it did when it succeeded: io.err, or nowhere with -q.
std::ostream& notes(ToolIo& io);

// The arguments after the command's own name.
using Args = std::span<const std::string>;

int run_summary(Args args, ToolIo& io);
int run_init(Args args, ToolIo& io);
int run_export(Args args, ToolIo& io);
int run_export_sqlite(Args args, ToolIo& io);  // `export sqlite ...`, through run_export
int run_check(Args args, ToolIo& io);
int run_journal(Args args, ToolIo& io);
int run_import(Args args, ToolIo& io);
// `import users ...`, `import ... --as-stored` (import_stored.cpp) and `import activities ...`,
// reached through run_import.
int run_import_users(Args args, ToolIo& io);
int run_import_entries_as_stored(Args args, ToolIo& io);
int run_import_activities(Args args, ToolIo& io);
int run_delete(Args args, ToolIo& io);
int run_pdf(Args args, ToolIo& io);
int run_chart(Args args, ToolIo& io);
int run_stats(Args args, ToolIo& io);
int run_site(Args args, ToolIo& io);

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(Args args, ToolIo& io);
};

// args: everything after the program name.
int run_kelvtool(std::span<const std::string> args, ToolIo& io);

}  // namespace kelv::tools
