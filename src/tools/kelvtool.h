// kelvtool, the administrator's command line: creates the data files, exports them, checks them.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace kelv::tools {

constexpr int kExitOk = 0;
constexpr int kExitData = 1;   // the data or the folder does not allow what was asked
constexpr int kExitUsage = 2;  // the command line is wrong

struct ToolIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool in_is_terminal = false;  // read secrets without echo from the terminal on standard input
};

// The arguments after the command's own name.
using Args = std::span<const std::string>;

int run_summary(Args args, ToolIo& io);  // defined by summary.cpp
int run_init(Args args, ToolIo& io);
int run_export(Args args, ToolIo& io);
int run_export_sqlite(Args args, ToolIo& io);  // `export sqlite ...`, through run_export
int run_check(Args args, ToolIo& io);
int run_journal(Args args, ToolIo& io);  // journal.cpp
int run_import(Args args, ToolIo& io);  // defined by import.cpp
// `import users ...`, `import ... --as-stored` and `import activities`, reached through
// run_import.
int run_import_users(Args args, ToolIo& io);
int run_import_entries_as_stored(Args args, ToolIo& io);
int run_import_activities(Args args, ToolIo& io);  // `import activities ...`
int run_pdf(Args args, ToolIo& io);                // pdf.cpp
int run_chart(Args args, ToolIo& io);              // chart.cpp

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(Args args, ToolIo& io);
};

std::span<const Command> commands();

// args: everything after the program name.
int run_kelvtool(std::span<const std::string> args, ToolIo& io);

}  // namespace kelv::tools
