// The one path by which an import logs entries: a row of the CSV import's six columns (or an
// activity's values) is checked by the entry's rules (scoring/entry_rules.h), as the logging
// screen checks its fields, and scored with the user's stored weight; the rows kept are then
// applied inside one change as confirmed entries of that screen. `import` and `import
// activities` both go through it, so their entries are the same bytes; `delete` reads its
// rows through it, so that a row names an entry as it would have logged it.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "formats/table_in.h"
#include "tools/kelvtool.h"
#include "tools/logged_rows.h"
#include "tools/progress.h"
#include "values/date.h"

namespace kelv::tools {

// A row's values as numbers: an activity's, rounded as its import states.
struct EntryValues {
  long user = 0;
  values::Date date{};
  long code = 0;
  double time = 0;
  double amount = 0;
  double elevation = 0;
};

class EntryRows {
 public:
  // `master` stays open for as long as this object lives; dir is the data folder.
  EntryRows(data::RecordFile& master, std::string dir);
  ~EntryRows();
  EntryRows(const EntryRows&) = delete;
  EntryRows& operator=(const EntryRows&) = delete;

  // The row (user_id, date, code, time, amount, elevation as the CSV import's header names
  // them) as a scored entry, or its first fault in column order (columns numbered from 1).
  std::optional<formats::InputProblem> check(const std::vector<std::string_view>& fields, long line,
                                             EntryRow& row);
  // The same checks of values already numbers, the faults said as of the same columns.
  std::optional<formats::InputProblem> check(const EntryValues& in, long line, EntryRow& row);
  // After a refused row: a history file failed for want of file descriptors, not for anything
  // of its own (the caller names the open-file limit once).
  bool out_of_files() const;
  // The users of the master file.
  long users() const;
  // Keeps a checked row for write(), in the order kept.
  void keep(const EntryRow& row);
  long kept() const;
  // The rows kept that equal entries already logged (logged_rows.h), in line order.
  std::vector<EntryRow> logged();
  // Leaves the rows of these lines out of what write() applies.
  void leave_out(const std::vector<EntryRow>& rows);

  // Applies every row kept, in that order, inside `change` (which the caller commits): the
  // master records' totals and levels, each entry in its user's history in date order.
  // Returns how many users were touched; `progress` is told of each user written.
  std::size_t write(data::Transaction& change, Progress* progress = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads the CSV import's table from `in`: its header line, then each row checked by
// `entry_rows`; while no row was bad, `good` gets each good row. Bad lines land in `problems`.
// False, said on io.err, when the input failed to read or a history file failed for want of
// file descriptors.
bool read_entry_rows(std::istream& in, const std::string& name, std::string_view command,
                     EntryRows& entry_rows, std::vector<formats::InputProblem>& problems,
                     ToolIo& io, const std::function<void(const EntryRow&)>& good);

}  // namespace kelv::tools
