// kelvtool import users: members from a CSV or JSON file in the form of `kelvtool export
// users`, each row added, changed or deleted as the user maintenance screen saves or deletes.
//
// Every row is checked against the state the rows before it leave (an added user takes the
// next free ID, so a later row may change it) before anything is written.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "data/users.h"
#include "formats/text_out.h"
#include "formats/user_columns.h"
#include "tools/args.h"
#include "tools/import_lock.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"
#include "tools/table_input.h"
#include "values/fatal.h"
#include "values/number_format.h"

namespace kelv::tools {

using formats::Cell;
using formats::InputFormat;
using formats::InputProblem;
using formats::read_table;
using formats::TableRow;
using formats::trimmed;
using formats::utf8_to_cp437;

using formats::csv_line;
using formats::stored_numbers;
using formats::stored_text;
using formats::StoredNumber;
using formats::user_columns;

namespace {

using data::MasterRecord;

// Turns a table of users into a list of add, change and delete operations and applies them to the
// master file only after the whole table has passed. UserRows judges one row at a time against a
// running picture of the users, so an operation carries a complete master record that already
// includes what earlier rows did. Faults and name clashes are gathered beside the operations, and
// run_import_users looks at both before it writes. The folder lock is taken before the master file
// is opened, and the commit comes after the last operation.
constexpr std::string_view kUsage =
    "usage: kelvtool import users FILE [--format csv|json] [--as-stored] [--allow-same-name]\n"
    "                          [--dry-run] [DIR]\n"
    "\n"
    "Adds, changes and deletes users of DIR (default: the current folder) from FILE (- for\n"
    "standard input), CSV with a header line or a JSON array of objects, in the form\n"
    "`kelvtool export users` writes; the format is --format, else .json in the name, else\n"
    "CSV. Columns may come in any order and only these are known: user_id, deleted, name,\n"
    "address, city_state, zip, sex, weight, age, personal_password and the stored numbers of\n"
    "the export.\n"
    "\n"
    "A row without user_id, or with the next free ID, adds a user as saving a new user on the\n"
    "maintenance screen does: the master record is appended and the history file created. A\n"
    "row with an existing ID changes that user's personal fields (the columns given) and nothing\n"
    "else. deleted true blanks the record and erases the history file. Texts are UTF-8 and are\n"
    "stored in code page 437; sex takes M, F, m or f, weight and age 0 to 999. When any row is\n"
    "bad, each fault is reported as \"FILE: line L, column C: reason\", nothing is written and\n"
    "the exit code is 1.\n"
    "\n"
    "--as-stored  also take the monthly arrays, the previous-year columns, the exercise totals\n"
    "             and test_fit_level from the file as they are (all of them must be there): a\n"
    "             restore of an export. Export never writes personal passwords; add a\n"
    "             personal_password column to restore them.\n"
    "A new user whose name is that of a user already there (letter case counts) is most\n"
    "likely the same member imported again: such rows are listed by line and nothing is\n"
    "written. New users of one name within the file are not refused.\n"
    "\n"
    "--allow-same-name  add those users all the same\n"
    "--dry-run    check the rows, write nothing, and print line,user_id,action,name as CSV.\n";

const ArgSpec kSpec{
    "import users", kUsage, {"--format"}, {"--as-stored", "--allow-same-name", "--dry-run"}, 2};
constexpr std::string_view kCommand = "import users";

// The order matters: run_import_users casts the value to an index into its three counters and
// prints them as added, changed and deleted.
enum class Action { add, change, remove };

// One write to carry out. The record is the whole one to store, not a difference, so two changes
// to user 5 give two operations and the second already contains the first.
struct Op {
  Action action;
  long line;
  MasterRecord record;
};

// Checks the rows one after another against the users as the earlier rows leave them.
class UserRows {
 public:
  UserRows(data::RecordFile& master, bool as_stored, bool csv)
      : master_(master), as_stored_(as_stored), csv_(csv), count_(master.count()) {}

  std::vector<InputProblem>& problems() { return problems_; }
  const std::vector<Op>& ops() const { return ops_; }
  // New users named as a user already on file was before the import: line and that user.
  const std::vector<std::pair<long, int>>& same_names() const { return same_names_; }

  // Handles one row from cells to operation. Rows must come in the file's order, since each may
  // depend on the state the previous ones left behind.
  void check(const TableRow& row) {
    row_ = &row;
    const std::size_t problems_before = problems_.size();
    // Only JSON rows are tested here, as each object names its own fields. CSV names stand once in
    // the header and are tested after the read.
    if (!csv_) unknown_fields(row);

    // Both are read before the early return, so a row with a bad user_id still has a bad deleted
    // value reported.
    const std::optional<int> id = user_id();
    const bool deleted = deleted_flag();
    if (!id) return;
    // With 10 users so far, ID 11 adds a user and IDs 1 to 10 change or delete one. After the add,
    // count_ is 11 and a later row with 11 is a change.
    const bool adding = *id == count_ + 1;
    if (deleted) {
      // A deleted row ends here, so its personal columns are not examined and faults in them are
      // not reported.
      remember(*id, Op{Action::remove, row.line, data::deleted_master_record(*id)},
               problems_.size() == problems_before);
      // Counted even when the row is bad. Otherwise the rows after it would be judged against
      // shifted IDs and draw faults of their own.
      if (adding) ++count_;
      return;
    }
    // Columns the row lacks keep the value this starting record has, which is how a change touches
    // only the columns given.
    MasterRecord r = adding ? data::new_master_record(*id) : current(*id);
    r.user_id = static_cast<std::int16_t>(*id);
    data::for_each_field(data::kPersonalLayout, [&](const auto& f) {
      auto& value = r.*f.member;
      if constexpr (data::IsText<std::remove_cvref_t<decltype(value)>>::value) {
        // text() also returns true when the column is absent, so the sex is checked on every row
        // that is not a delete. That is what catches a new user without a sex column.
        if (text(f.name, value, false) && f.name == "sex") check_sex(r, adding, *id);
      } else {
        whole(f.name, value, data::highest_personal_number(f.name));
      }
    });
    text("personal_password", r.personal_password, true);
    if (as_stored_) stored(r);
    // Only after the fields are filled in, because the comparison uses the name from the row.
    if (adding) same_name(r);
    remember(*id, Op{adding ? Action::add : Action::change, row.line, r},
             problems_.size() == problems_before);
    if (adding) ++count_;
  }

 private:
  // A blank or deleted record names no one.
  void same_name(const MasterRecord& r) {
    const std::string_view name = r.name.view();
    if (name.find_first_not_of(' ') == std::string_view::npos) return;
    // The names are read from the file once, at the first new user with a name, so an import
    // without such rows skips the pass over all records. Nothing is written during checking, so
    // the table stays right.
    if (!names_read_) {
      names_read_ = true;
      const long n = master_.count();
      for (int u = 1; u <= n; ++u) {
        const MasterRecord m = data::read_master(master_, u);
        // emplace keeps an entry already present, so a name shared by users 3 and 8 is reported as
        // that of user 3.
        if (!data::is_deleted_form(m)) names_.emplace(std::string(m.name.view()), u);
      }
    }
    const auto it = names_.find(name);
    if (it != names_.end()) same_names_.emplace_back(row_->line, it->second);
  }

  // The user as the earlier rows leave it. An ID beyond the file's own count is found in state_,
  // since check() remembers each added user before raising count_; the file is read just for IDs
  // it holds.
  MasterRecord current(int id) {
    const auto it = state_.find(id);
    return it != state_.end() ? it->second : data::read_master(master_, id);
  }

  void check_sex(const MasterRecord& r, bool adding, int id) {
    if (data::is_sex(r.sex.view())) return;
    // With a cell, the fault points at its line and column. Without one, the value came from the
    // starting record, so the message asks for the column instead.
    if (const Cell* sex = row_->find("sex")) {
      problem(sex, "sex must be M, F, m or f");
    } else {
      problem(nullptr, adding ? "a new user needs a sex column (M, F, m or f)"
                              : "user " + std::to_string(id) + " has no sex on file; give one");
    }
  }

  // A bad row still leaves its user as far as it got, so that a later row naming that user
  // is judged against it and not against the file.
  void remember(int id, Op op, bool good) {
    // Must come before the move below, which takes op.
    state_[id] = op.record;
    if (good) ops_.push_back(std::move(op));
  }

  void problem(const Cell* cell, std::string reason) {
    // A fault without a cell gets the row's line and column 0.
    problems_.push_back(
        {cell ? cell->line : row_->line, cell ? cell->column : 0, std::move(reason)});
  }

  void unknown_fields(const TableRow& row) {
    // Built on the first call and kept, so the column list is not assembled again for each row.
    static const std::set<std::string, std::less<>> known = [] {
      std::vector<std::string> k = user_columns();
      k.push_back("personal_password");
      return std::set<std::string, std::less<>>(k.begin(), k.end());
    }();
    for (const auto& [name, cell] : row.cells) {
      if (!known.contains(name)) {
        problem(&cell, "unknown field " + name);
      }
    }
  }

  // CSV cells are accepted whatever their kind, leaving the parsing to decide. The cell is
  // dereferenced for JSON, so callers test for null first.
  bool is_kind(const Cell* c, Cell::Kind kind) const { return csv_ || c->kind == kind; }

  std::optional<int> user_id() {
    const Cell* c = row_->find("user_id");
    // Three forms mean a new user: no such column, a JSON null, or an empty CSV cell.
    if (!c || (c->kind == Cell::Kind::null && !csv_) || (csv_ && trimmed(c->text).empty())) {
      if (count_ >= data::kHighestUser) {
        problem(c, "the master file holds " + std::to_string(data::kHighestUser) +
                       " users; no more can be added");
        return std::nullopt;
      }
      return static_cast<int>(count_ + 1);
    }
    const std::optional<long> v =
        is_kind(c, Cell::Kind::number) ? values::parse_whole(trimmed(c->text)) : std::nullopt;
    if (!v) {
      problem(c, "user_id must be a whole number");
      return std::nullopt;
    }
    if (*v < 1) {
      problem(c, "no user " + std::to_string(*v) + ": user IDs start at 1");
      return std::nullopt;
    }
    // IDs may not leave a gap: with 10 users so far, 11 is accepted and 12 refused. The fixed
    // upper limit is tested as well, since count_ + 1 passes it when the file is full.
    if (*v > count_ + 1 || *v > data::kHighestUser) {
      problem(c, *v > data::kHighestUser
                     ? "user_id " + std::to_string(*v) + " is above " +
                           std::to_string(data::kHighestUser) + ", the highest there can be"
                     : "user_id " + std::to_string(*v) + " is beyond the next free ID " +
                           std::to_string(count_ + 1));
      return std::nullopt;
    }
    return static_cast<int>(*v);
  }

  // An absent column or an empty CSV cell means false. A JSON value must be a real boolean, so the
  // string "true" and null are both faults.
  bool deleted_flag() {
    const Cell* c = row_->find("deleted");
    if (!c) return false;
    if (csv_) {
      const std::string_view t = trimmed(c->text);
      if (t == "true") return true;
      if (t == "false" || t.empty()) return false;
    } else if (c->kind == Cell::Kind::boolean) {
      return c->text == "true";
    }
    problem(c, "deleted must be true or false");
    // After the fault the row goes on as one that is not deleted, so its other columns are checked
    // too.
    return false;
  }

  // The column's text into `field` when the row has the column; false after a problem.
  template <std::size_t N>
  bool text(std::string_view name, values::LStr<N>& field, bool secret) {
    const Cell* c = row_->find(name);
    if (!c) return true;
    if (!is_kind(c, Cell::Kind::text)) {
      problem(c, std::string(name) + " must be a text");
      return false;
    }
    std::string reason;
    // A password's characters are never shown, not even as code points, nor its length: of a
    // refused one the message says no more than the rule.
    const std::optional<std::string> bytes = utf8_to_cp437(c->text, reason, !secret);
    if (secret && (!bytes || bytes->size() > N)) {
      problem(c, std::string(name) + " is refused: it takes up to " + std::to_string(N) +
                     " characters of code page 437");
      return false;
    }
    if (!bytes) {
      problem(c, std::string(name) + ": " + reason);
      return false;
    }
    // The length is measured after conversion, where a character takes one byte. An é counts as 1
    // here, though it is two bytes in UTF-8.
    if (bytes->size() > N) {
      problem(c, std::string(name) + " has " + std::to_string(bytes->size()) +
                     " characters; the field holds " + std::to_string(N));
      return false;
    }
    field = values::LStr<N>::from(*bytes);
    return true;
  }

  void whole(std::string_view name, std::int16_t& field, int highest) {
    const Cell* c = row_->find(name);
    if (!c) return;
    const std::string_view t = trimmed(c->text);
    std::optional<long> v = 0;
    // An empty CSV cell keeps the 0 set above and so stores 0, whereas an absent column leaves the
    // field alone. An empty JSON text is a fault.
    if (!(csv_ && t.empty())) {
      v = is_kind(c, Cell::Kind::number) ? values::parse_whole(t) : std::nullopt;
    }
    if (!v) {
      problem(c, std::string(name) + " must be a whole number");
    } else if (*v < 0 || *v > highest) {
      problem(c, std::string(name) + " must be in the range 0 to " + std::to_string(highest));
    } else {
      field = static_cast<std::int16_t>(*v);
    }
  }

  // Every stored number, taken as written. One problem for all the missing ones.
  void stored(MasterRecord& r) {
    std::vector<std::string> missing;
    // Each entry pairs a column name with a pointer into r, so the assignments below fill the
    // caller's record directly.
    for (const StoredNumber& n : stored_numbers(r)) {
      const Cell* c = row_->find(n.name);
      if (!c) {
        missing.push_back(n.name);
        continue;
      }
      const std::string_view t = trimmed(c->text);
      // An empty cell is refused here, unlike in whole(), where it counts as 0.
      if (!is_kind(c, Cell::Kind::number) || t.empty()) {
        problem(c, n.name + " must be a number");
        continue;
      }
      // The variant holds a pointer to either a 16-bit integer or a Real6. get_if returns a
      // pointer to that pointer, hence the double dereference when storing.
      if (std::int16_t* const* whole_field = std::get_if<std::int16_t*>(&n.field)) {
        const std::optional<long> v = values::parse_whole(t);
        // A fitness level outside 0..6 is what check reports as damage: never restored.
        const bool level = n.name.starts_with("fitness_level") ||
                           n.name.starts_with("prev_fitness_level") || n.name == "test_fit_level";
        // Tested before the narrowing cast: 40000 would otherwise be stored as -25536.
        if (!v || *v < -32768 || *v > 32767) {
          problem(c, n.name + " must be a whole number from -32768 to 32767");
        } else if (level && (*v < 0 || *v > 6)) {
          problem(c, n.name + " must be a fitness level from 0 to 6");
        } else {
          **whole_field = static_cast<std::int16_t>(*v);
        }
        continue;
      }
      double v = 0;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      std::optional<values::Real6> real;
      // The number must use up the whole text. For "12x" the parse succeeds but stops at the x, so
      // the value is refused.
      if (ec == std::errc{} && end == t.data() + t.size() && std::isfinite(v)) {
        try {
          // A value out of Real6's range throws; the empty handler leaves real unset, which is
          // reported below like any unreadable number.
          real = values::Real6::from_double(v);
        } catch (const std::range_error&) {
        }
      }
      const bool never_negative = n.name.starts_with("points") ||
                                  n.name.starts_with("prev_points") ||
                                  n.name.starts_with("calories");
      if (!real) {
        problem(c, n.name + " must be a number the data files can hold");
      } else if (never_negative && real->value() < 0) {
        problem(c, n.name + " must not be negative");
      } else {
        *std::get<values::Real6*>(n.field) = *real;
      }
    }
    if (!missing.empty()) {
      problem(nullptr, std::to_string(missing.size()) +
                           " stored numbers are missing for --as-stored, the first " +
                           missing.front());
    }
  }

  data::RecordFile& master_;
  bool as_stored_;
  bool csv_;
  // Users on file plus those added by the rows checked so far.
  long count_;
  // Points at the caller's row and is set anew by each check(); the helpers use it just during
  // that call.
  const TableRow* row_ = nullptr;
  // The latest record of each user a row has named, good or bad.
  std::map<int, MasterRecord> state_;
  // In the file's order, which is also the order they are applied in.
  std::vector<Op> ops_;
  std::vector<InputProblem> problems_;
  bool names_read_ = false;
  std::map<std::string, int, std::less<>> names_;  // of the users on file, the first of each
  std::vector<std::pair<long, int>> same_names_;
};

const char* action_name(Action a) {
  return a == Action::add ? "add" : a == Action::change ? "change" : "delete";
}

}  // namespace

int run_import_users(Args args, ToolIo& io) {
  int exit = kExitOk;
  std::optional<TableInput> input = read_table_input(args, kSpec, io, exit, true);
  if (!input) return exit;
  const std::string& dir = input->dir;
  const bool dry_run = input->dry_run;
  // One change: read inside the folder's lock, all rows or none written; a dry run only reads.
  ImportLock lock(dir, dry_run);
  // Opened after the lock is taken, and as a later local it is destroyed before the lock is let
  // go.
  auto master =
      open_master(kCommand, dir, dry_run ? data::Access::read_only : data::Access::read_write, io);
  if (!master) return kExitData;

  std::vector<std::string> header;
  UserRows checker(*master, input->as_stored, input->format == InputFormat::csv);
  // A reference into checker, so it shows the faults the rows add during the read below.
  std::vector<InputProblem>& problems = checker.problems();
  // Rows are checked as they are read; what the check found counts only when the file reads
  // as a table with known columns.
  std::vector<InputProblem> read_problems;
  const bool read = read_table(
      input->stream(), input->format, header, [&](const TableRow& row) { checker.check(row); },
      read_problems);
  if (!read) {
    io.err << "kelvtool import users: cannot read " << input->name << ": " << std::strerror(EIO)
           << '\n';
    return kExitData;
  }
  if (input->format == InputFormat::csv && !header.empty()) {
    std::vector<std::string> known = user_columns();
    known.push_back("personal_password");
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (std::find(known.begin(), known.end(), header[i]) == known.end()) {
        read_problems.push_back({1, static_cast<int>(i) + 1, "unknown column " + header[i]});
      }
    }
  }
  // Reported alone: faults found in the rows are dropped, since they may only follow from a table
  // that was misread.
  if (!read_problems.empty())
    return refuse_input(kCommand, input->name, std::move(read_problems), io.err);
  if (!problems.empty()) return refuse_input(kCommand, input->name, std::move(problems), io.err);
  if (!checker.same_names().empty() && !input->flag("--allow-same-name")) {
    for (const auto& [line, user] : checker.same_names()) {
      // The master file is still unwritten, so this is the name the user had before the import,
      // even if a row changes it.
      const MasterRecord there = data::read_master(*master, user);
      io.err << "kelvtool import users: " << input->name << ": line " << line
             << ": a new user named " << stored_text(there.name.view()) << ", the name of user "
             << user << '\n';
    }
    const std::size_t n = checker.same_names().size();
    io.err << "kelvtool import users: " << n << (n == 1 ? " new user has" : " new users have")
           << " the name of a user already there, nothing written (--allow-same-name adds them "
              "anyway)\n";
    return kExitData;
  }

  // Must return before the commit below: in a dry run the lock holds no transaction, so
  // lock.change is empty.
  if (dry_run) {
    io.out << csv_line({"line", "user_id", "action", "name"});
    for (const Op& op : checker.ops()) {
      io.out << csv_line({std::to_string(op.line), std::to_string(op.record.user_id),
                          action_name(op.action), stored_text(op.record.name.view())});
    }
    return kExitOk;
  }
  int counts[3] = {0, 0, 0};
  Progress progress(io, "kelvtool import users");
  std::uint64_t done = 0;
  // The order must be kept. A change to a user added by this import needs the add to come first,
  // and added IDs follow one another without gaps.
  for (const Op& op : checker.ops()) {
    progress.items(done++, checker.ops().size(), "user " + std::to_string(op.record.user_id));
    if (op.action == Action::remove) {
      data::delete_user(*master, op.record.user_id, dir);
    } else {
      data::save_user(*master, op.record, dir);
    }
    ++counts[static_cast<int>(op.action)];
  }
  // Reached only when every operation has returned. An exception from one of them leaves this
  // function without committing.
  lock.change->commit();
  progress.done();
  notes(io) << "kelvtool import users: " << counts[0] << " added, " << counts[1] << " changed, "
            << counts[2] << " deleted\n";
  return kExitOk;
}

}  // namespace kelv::tools
