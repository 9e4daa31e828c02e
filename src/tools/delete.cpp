// kelvtool delete: the entries that the rows of a CSV file in the import's form name, each
// removed as the history viewer removes an entry, so that deleting the file an import took
// takes that import back.
//
// Every row must match an entry of its own before anything is written, and the whole deletion
// is one change: a failure or a kill leaves the folder as it was.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "scoring/entry_deletion.h"
#include "tools/args.h"
#include "tools/entry_rows.h"
#include "tools/import_lock.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"
#include "tools/logged_rows.h"
#include "tools/table_input.h"
#include "values/fatal.h"

namespace kelv::tools {

using formats::InputProblem;

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool delete FILE.csv [--dry-run] [DIR]\n"
    "\n"
    "Deletes from the data files in DIR (default: the current folder) one logged entry for each\n"
    "row of FILE.csv (- for standard input), in the form `kelvtool import` reads:\n"
    "  user_id,date,code,time,amount,elevation\n"
    "A row matches an entry of the same user, date, code, time, amount and elevation as stored;\n"
    "equal rows need as many equal entries. Each entry goes as the history viewer deletes one:\n"
    "its points, calories, minutes and amount are taken out of its month's totals in the master\n"
    "record and the month is rated again. Deleting the file an import took undoes that import.\n"
    "\n"
    "When a row is bad or matches no entry, each is reported by line, nothing is written and the\n"
    "exit code is 1. The deletion is one change: stopped half way by a failure or a kill, it\n"
    "leaves the folder as it was.\n"
    "\n"
    "--dry-run  match the rows, write nothing, and print the entries that would go as CSV:\n"
    "           line,user_id,date,code,time,amount,elevation,points,calories\n";

const ArgSpec kSpec{"delete", kUsage, {}, {"--dry-run"}, 2};
constexpr std::string_view kCommand = "delete";

struct UserRows {
  std::vector<EntryBytes> rows;
  std::vector<long> lines;
  std::vector<long> records;  // the entry each row matches
};

}  // namespace

int run_delete(Args args, ToolIo& io) {
  int exit = kExitOk;
  std::optional<TableInput> input = read_table_input(args, kSpec, io, exit, true);
  if (!input) return exit;
  const std::string& dir = input->dir;
  const bool dry_run = input->dry_run;
  ImportLock lock(dir, dry_run);
  auto master =
      open_master(kCommand, dir, dry_run ? data::Access::read_only : data::Access::read_write, io);
  if (!master) return kExitData;

  // The rows are checked as the import checks them, so that a row names an entry the way it
  // would have logged it.
  std::map<int, UserRows> by_user;
  std::vector<InputProblem> problems;
  {
    EntryRows checker(*master, dir);
    const bool read = read_entry_rows(input->stream(), input->name, kCommand, checker, problems, io,
                                      [&](const EntryRow& row) {
                                        UserRows& u = by_user[row.user];
                                        data::encode(row.entry, u.rows.emplace_back().data());
                                        u.lines.push_back(row.line);
                                      });
    if (!read) return kExitData;
  }
  if (!problems.empty()) return refuse_input(kCommand, input->name, std::move(problems), io.err);

  for (auto& [user, u] : by_user) {
    std::optional<data::RecordFile> history = data::try_open_history(user, dir);
    u.records = history ? match_logged(*history, u.rows) : std::vector<long>(u.rows.size(), 0);
    for (std::size_t i = 0; i < u.rows.size(); ++i) {
      if (u.records[i] == 0) {
        problems.push_back(
            {u.lines[i], 0,
             row_text(user, data::decode_history(u.rows[i].data())) + " matches no logged entry"});
      }
    }
  }
  if (!problems.empty()) return refuse_input(kCommand, input->name, std::move(problems), io.err);

  if (dry_run) {
    std::vector<std::pair<long, std::string>> lines;
    for (auto& [user, u] : by_user) {
      std::optional<data::RecordFile> history = data::try_open_history(user, dir);
      for (std::size_t i = 0; i < u.rows.size(); ++i) {
        lines.emplace_back(u.lines[i], entry_csv_line(u.lines[i], user,
                                                      data::read_history(*history, u.records[i])));
      }
    }
    std::sort(lines.begin(), lines.end());
    io.out << entry_csv_header();
    for (const auto& [line, text] : lines) io.out << text;
    return kExitOk;
  }

  // From the last record back, so that the record numbers still to go stay where they are; an
  // import's rows go in the reverse of the order they came, as undoing them one by one would.
  long deleted = 0;
  std::uint64_t to_delete = 0;
  for (const auto& [user, u] : by_user) to_delete += u.records.size();
  Progress progress(io, "kelvtool delete");
  for (auto& [user, u] : by_user) {
    progress.items(static_cast<std::uint64_t>(deleted), to_delete,
                   "user " + std::to_string(user));
    std::vector<long> records = u.records;
    std::sort(records.rbegin(), records.rend());
    data::MasterRecord after;
    for (const long r : records) {
      const data::HistoryRecord shown = [&] {
        std::optional<data::RecordFile> history = data::try_open_history(user, dir);
        return data::read_history(*history, r);
      }();
      if (!scoring::delete_logged_entry(*master, user, r, shown, after, dir)) {
        // Inside the lock nothing else changes the file; a history that no longer opens is
        // the only way here, and the change is not made.
        progress.done();
        io.err << "kelvtool delete: cannot open " << data::history_file_name(user)
               << "; nothing written\n";
        return kExitData;
      }
      ++deleted;
    }
  }
  lock.change->commit();
  progress.done();
  notes(io) << "kelvtool delete: deleted " << deleted << (deleted == 1 ? " entry" : " entries")
            << " of " << by_user.size() << (by_user.size() == 1 ? " user" : " users") << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
