/*
 * Turns the command line into one call of a command's function. run_kelvtool first takes off the
 * options that stand before the command, storing them in the ToolIo or the lock settings, then
 * answers help and version itself, and otherwise walks kCommands until picked accepts the
 * arguments for a row. The same table feeds the general usage and the subcommand lines, so a
 * command is added by adding its row. The exit status is whatever the chosen function returns, or
 * a usage error when no row fits.
 */
#include "tools/kelvtool.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "data/transaction.h"
#include "tools/args.h"
#include "version.h"

namespace kelv::tools {

namespace {

// The first row that picks the arguments runs: a command's subcommands stand before it.
constexpr std::array kCommands = {
    Command{"init", "create kelvpw.dat and an empty kelvmast.dat", &run_init},
    Command{"export",
            "export sqlite OUT.db [--force] [DIR]   the whole folder as a SQLite database",
            &run_export_sqlite, Pick::first, "sqlite"},
    Command{"export", "", &run_export_users, Pick::positional, "users", &kExportSpec},
    Command{"export", "", &run_export_entries, Pick::positional, "entries", &kExportSpec},
    Command{"export", "write users or history entries as CSV or JSON, or all as SQLite",
            &run_export},
    Command{"summary", "write the master records of several folders into one summary file",
            &run_summary},
    Command{"check", "report what does not hold in the data files", &run_check},
    Command{"journal", "show an unfinished change's journal; set one that cannot be played aside",
            &run_journal},
    Command{"import", "import users FILE ...   adds, changes and deletes users (see its --help)",
            &run_import_users, Pick::first, "users"},
    Command{"import",
            "import activities --user N PATH...   logs GPX, TCX and FIT files (see its --help)",
            &run_import_activities, Pick::first, "activities"},
    Command{"import", "import FILE --as-stored ...   appends the entries of an export as they are",
            &run_import_entries_as_stored, Pick::flag, "--as-stored"},
    Command{"import", "log entries from CSV or GPX/TCX/FIT files as the logging screen does; users",
            &run_import},
    Command{"delete", "delete the logged entries that the rows of a CSV file name", &run_delete},
    Command{"pdf", "write the printer stream as a PDF, one page per sheet", &run_pdf},
    Command{"chart", "draw a user's monthly aerobic points and fitness levels", &run_chart},
    Command{"stats", "a user's streaks, personal records, Eddington numbers, award progress",
            &run_stats},
    Command{"site", "write the board and a page per member as a static web site", &run_site},
};

// The arguments the row runs with, or nothing when it does not pick them.
std::optional<Args> picked(const Command& c, Args args) {
  switch (c.pick) {
    case Pick::command:
      return args;
    case Pick::first:
      // The subcommand's own name is dropped: for "export sqlite OUT.db" the arguments here are
      // "sqlite" and "OUT.db", and the row's function gets only "OUT.db".
      if (!args.empty() && args[0] == c.sub) return args.subspan(1);
      return std::nullopt;
    case Pick::flag:
      for (const std::string& a : args) {
        // After a "--" the words are no longer options, so a file that happens to be called
        // --as-stored does not select this row.
        if (a == "--") break;
        if (a == c.sub) return args;
      }
      return std::nullopt;
    case Pick::positional:
      // The spec tells an option's value from a positional argument, so a value that reads "users"
      // is not taken for the subcommand. A row with Pick::positional must set options, since it is
      // dereferenced here without a test.
      if (first_positional(args, *c.options) == c.sub) return args;
      return std::nullopt;
  }
  // Reached only if pick holds none of the enumerators; the switch has no default and each of its
  // cases returns.
  return std::nullopt;
}

void write_usage(std::ostream& o) {
  o << "usage: kelvtool [-q] [--wait=SECONDS] COMMAND [ARGS]   (kelvtool COMMAND --help)\n"
       "       kelvtool --version\n\ncommands:\n";
  for (const Command& c : kCommands) {
    if (c.pick != Pick::command) continue;
    // Pads the name to a column of 10: "summary" has 7 characters and gets 3 spaces. A name longer
    // than 10 would wrap the unsigned subtraction and ask for a huge string, so widen the column
    // before adding one.
    o << "  " << c.name << std::string(10 - c.name.size(), ' ') << c.summary << '\n';
  }
  o << "\nResults go to standard output, messages to standard error; -q (--quiet), before or\n"
       "after the command, leaves out the messages of a command that succeeds. A file named -\n"
       "is standard input (or standard output for the PDF of pdf). A command waits for another\n"
       "copy's change (or, to change, for its readers) as long as it takes, or at most SECONDS\n"
       "with --wait, before the command: then it stops with exit status 3, nothing done.\n";
}

// A stream without a buffer is in a failed state from the start, so whatever is inserted is
// dropped. All quiet callers can share it.
std::ostream g_nowhere(nullptr);

}  // namespace

// Rows with an empty summary are passed over: "export" yields one line, for sqlite, while "import"
// yields three. A command without subcommands yields an empty string.
std::string subcommand_lines(std::string_view command) {
  std::string lines;
  for (const Command& c : kCommands) {
    if (c.name == command && c.pick != Pick::command && !c.summary.empty()) {
      lines += "kelvtool " + std::string(c.summary) + '\n';
    }
  }
  return lines;
}

std::ostream& notes(ToolIo& io) {
  io.out.flush();  // what came before stays before on a terminal that shows both
  // Only notes are silenced by -q; errors are written to io.err directly and still appear.
  return io.quiet ? g_nowhere : io.err;
}

int run_kelvtool(std::span<const std::string> args, ToolIo& io) {
  // Stops at the first word that is neither option, so a -q after the command stays among the
  // arguments and is left to the command.
  for (; !args.empty(); args = args.subspan(1)) {
    if (args[0] == "-q" || args[0] == "--quiet") {
      io.quiet = true;
    } else if (args[0].starts_with("--wait=")) {
      const std::string text = args[0].substr(7);
      char* end = nullptr;
      const double seconds = std::strtod(text.c_str(), &end);
      // An empty text needs its own test, as strtod would read it as 0 with nothing left over.
      // "5s" fails on the leftover "s", the negated comparison refuses NaN along with negative
      // numbers, and the upper bound refuses infinity. "--wait=0" is accepted.
      if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) {
        io.err << "kelvtool: --wait takes a number of seconds, not '" << text << "'\n";
        return kExitUsage;
      }
      data::set_lock_wait_limit(seconds, kExitBusy);
    } else {
      break;
    }
  }
  // Usage shown for a missing command is an error and goes to io.err; usage asked for, below, is a
  // result and goes to io.out.
  if (args.empty()) {
    write_usage(io.err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    write_usage(io.out);
    return kExitOk;
  }
  if (args[0] == "--version") {
    io.out << "kelvtool " KELV_VERSION "\n";
    return kExitOk;
  }
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    // A row that shares the name but does not pick the arguments is passed over. Each name in the
    // table also has a plain command row, which accepts anything, so the error below is reached
    // only for a name that is not in the table.
    if (const std::optional<Args> rest = picked(c, args.subspan(1))) return c.run(*rest, io);
  }
  io.err << "kelvtool: unknown command '" << args[0] << "'\n";
  write_usage(io.err);
  return kExitUsage;
}

}  // namespace kelv::tools
