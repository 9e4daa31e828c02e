// kelvtool, the administrator's command line. Each command is a file of its own, named after it;
// kCommands (kelvtool.cpp) lists them and their subcommands.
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

struct ArgSpec;

int run_summary(Args args, ToolIo& io);
int run_init(Args args, ToolIo& io);
int run_export(Args args, ToolIo& io);  // neither users nor entries: help or a usage error
int run_export_users(Args args, ToolIo& io);
int run_export_entries(Args args, ToolIo& io);
int run_export_sqlite(Args args, ToolIo& io);
extern const ArgSpec kExportSpec;  // users and entries share it
int run_check(Args args, ToolIo& io);
int run_journal(Args args, ToolIo& io);
int run_import(Args args, ToolIo& io);
int run_import_users(Args args, ToolIo& io);
int run_import_entries_as_stored(Args args, ToolIo& io);  // import_stored.cpp
int run_import_activities(Args args, ToolIo& io);
int run_delete(Args args, ToolIo& io);
int run_pdf(Args args, ToolIo& io);
int run_chart(Args args, ToolIo& io);
int run_stats(Args args, ToolIo& io);
int run_site(Args args, ToolIo& io);

// How a subcommand's row is chosen among its command's rows.
enum class Pick {
  command,     // the command itself, when no subcommand row picks the arguments
  first,       // the first argument is `sub`; the row gets the arguments after it
  flag,        // `sub` stands among the options (before a --); the row gets them all
  positional,  // the first positional argument by `options` is `sub`; the row gets them all
};

// A row of kCommands (kelvtool.cpp): a command, or one of its subcommands.
struct Command {
  std::string_view name;
  // The line of the usage; a subcommand's, when it has one, ends its command's --help.
  std::string_view summary;
  int (*run)(Args args, ToolIo& io);
  Pick pick = Pick::command;
  std::string_view sub = {};
  const ArgSpec* options = nullptr;  // Pick::positional: which options take a value
};

// "kelvtool LINE\n" for the line of each of the command's subcommands, in the table's order.
std::string subcommand_lines(std::string_view command);

// args: everything after the program name.
int run_kelvtool(std::span<const std::string> args, ToolIo& io);

}  // namespace kelv::tools
