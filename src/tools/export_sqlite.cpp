// kelvtool export sqlite: the whole data folder as one SQLite database, for SQL and the tools
// built on it, with the same values as the CSV exports.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "data/folder.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "formats/sqlite.h"
#include "formats/text_out.h"
#include "formats/user_columns.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"
#include "values/date.h"
#include "values/fatal.h"
#include "values/number_format.h"

namespace kelv::tools {

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using formats::SqliteDb;
using formats::SqliteStatement;

// Copies the master file and the users' histories into a new SQLite database that takes its final
// name only once it is complete. run_export_sqlite refuses unsuitable output names, takes the read
// lock, and creates the file in a private folder beside the target. Inside one transaction
// write_users, write_months and write_entries each create their table and fill it through prepared
// statements. The database is then closed, flushed to disk and renamed, in that order, with checks
// before and after the rename that the name still belongs to the file that was written.
constexpr std::string_view kUsage =
    "usage: kelvtool export sqlite OUT.db [--force] [DIR]\n"
    "\n"
    "Writes the data files in DIR (default: the current folder) as the SQLite database OUT.db,\n"
    "with the values of the CSV exports:\n"
    "  users    the columns of `export users` (never a password); deleted is 1 or 0\n"
    "  entries  user_id, record, date (YYYY-MM-DD), code, exercise (the code's name), time,\n"
    "           amount, elevation, points, calories\n"
    "  months   user_id, year ('current' or 'previous'), month (1..12), points, calories\n"
    "           (NULL for the previous year, which keeps none), fitness_level\n"
    "Indexes on entries(user_id) and entries(user_id, date). The database is written to a\n"
    "private folder beside OUT.db and renamed, so OUT.db is whole or as it was; an existing\n"
    "OUT.db is replaced only with --force, and never a data file of the program.\n";

const ArgSpec kSpec{"export sqlite", kUsage, {}, {"--force"}, 2};

// The names of the files the program keeps in a data folder.
bool is_data_file_name(const std::string& name) {
  if (name == data::kPasswordFile || name == data::kMasterFile || name == data::kSummaryFile ||
      name == data::kJournalFile || name == data::kSetAsideJournalFile ||
      name == "kelv.lck" /* an earlier version's lock file */ || name == "kelvprn.txt") {
    return true;
  }
  // Matches the prefix, three digits and ".dat", seven characters after the prefix: hist001.dat
  // has 4 + 7 = 11. The length is tested first, which keeps the later positions inside the name.
  const auto numbered = [&](std::string_view prefix) {
    if (name.size() != prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".dat") != 0) {
      return false;
    }
    for (std::size_t i = prefix.size(); i < prefix.size() + 3; ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
  };
  return numbered("hist") || numbered("temp");
}

// Makes a column name an SQL identifier even where it would not pass bare. Nothing is escaped, so
// the name itself must hold no double quote.
std::string quoted_name(const std::string& name) {
  return "\"" + name + "\"";
}

// Builds the CREATE and INSERT texts and the bindings from the same sequence: user_id, deleted,
// the personal values, then the stored numbers. The placeholders are counted from user_columns(),
// so that list has to be as long as the sequence.
void write_users(SqliteDb& db, data::RecordFile& master) {
  std::vector<std::string> columns = formats::user_columns();
  // `numbers` points into r, which each user's record is read into in turn.
  MasterRecord r;
  const std::vector<formats::StoredNumber> numbers = formats::stored_numbers(r);
  std::string create = "CREATE TABLE users (user_id INTEGER PRIMARY KEY, deleted INTEGER";
  // r is still a blank record here; only the names and the kind of each value, text or integer,
  // are used to declare the columns.
  for (const formats::PersonalValue& p : formats::personal_values(r)) {
    create += ", " + std::string(p.name) +
              (std::holds_alternative<std::string>(p.value) ? " TEXT" : " INTEGER");
  }
  std::string insert = "INSERT INTO users VALUES (?";
  for (std::size_t i = 1; i < columns.size(); ++i) insert += ",?";
  for (const formats::StoredNumber& n : numbers) {
    create += ", " + quoted_name(n.name) +
              (std::holds_alternative<values::Real6*>(n.field) ? " REAL" : " INTEGER");
  }
  db.exec(create + ")");
  // SQLite can prepare an INSERT only when its table exists, so the CREATE has to run before this.
  SqliteStatement row(db, insert + ")");
  const long users = master.count();
  for (int u = 1; u <= users; ++u) {
    // Assigning into the same r is what refreshes `numbers`, whose pointers were taken once before
    // the loop. A new record per user would leave them reading the blank one.
    r = data::read_master(master, u);
    // SQLite numbers parameters from 1. The running index follows the column order, so each value
    // has to be bound exactly where its column was declared.
    int i = 1;
    row.bind(i++, std::int64_t{r.user_id});
    row.bind(i++, std::int64_t{data::is_deleted_form(r) ? 1 : 0});
    for (const formats::PersonalValue& p : formats::personal_values(r)) {
      if (const auto* text = std::get_if<std::string>(&p.value)) {
        row.bind(i++, std::string_view(*text));
      } else {
        row.bind(i++, std::get<std::int64_t>(p.value));
      }
    }
    for (const formats::StoredNumber& n : numbers) {
      if (const auto* real = std::get_if<values::Real6*>(&n.field)) {
        // Bound as a number, where the CSV export writes text, so the REAL columns can be summed
        // and compared in SQL.
        row.bind(i++, values::stored_real_decimal(**real));
      } else {
        row.bind(i++, std::int64_t{*std::get<std::int16_t*>(n.field)});
      }
    }
    row.run();
  }
}

void write_months(SqliteDb& db, data::RecordFile& master) {
  db.exec(
      "CREATE TABLE months (user_id INTEGER, year TEXT, month INTEGER, points REAL, "
      "calories REAL, fitness_level INTEGER)");
  // A user's 24 rows in one statement.
  std::string insert = "INSERT INTO months VALUES (?,?,?,?,?,?)";
  // Starts at 1 because the text above already holds the first group. With 12 months that makes 24
  // groups of six, or 144 parameters.
  for (int k = 1; k < 2 * data::kMonths; ++k) insert += ",(?,?,?,?,?,?)";
  SqliteStatement rows(db, insert);
  const long users = master.count();
  for (int u = 1; u <= users; ++u) {
    const MasterRecord r = data::read_master(master, u);
    int i = 1;
    // Months are stored from index 0 but written as 1 to 12, hence m + 1 below.
    for (int m = 0; m < data::kMonths; ++m) {
      rows.bind(i++, std::int64_t{u});
      rows.bind_static(i++, "current");
      rows.bind(i++, std::int64_t{m + 1});
      rows.bind(i++, values::stored_real_decimal(r.points[m]));
      rows.bind(i++, values::stored_real_decimal(r.calories[m]));
      rows.bind(i++, std::int64_t{r.fitness_level[m]});
    }
    // The index runs on from the current year: after 12 rows of six values the first parameter
    // here is 73.
    for (int m = 0; m < data::kMonths; ++m) {
      rows.bind(i++, std::int64_t{u});
      rows.bind_static(i++, "previous");
      rows.bind(i++, std::int64_t{m + 1});
      rows.bind(i++, values::stored_real_decimal(r.prev_points[m]));
      rows.bind_null(i++);
      rows.bind(i++, std::int64_t{r.prev_fitness_level[m]});
    }
    rows.run();
  }
}

// The entries `export entries` writes: each user's history from record 1, users with no
// history file left out.
void write_entries(SqliteDb& db, data::RecordFile& master, const std::string& dir,
                   Progress& progress) {
  db.exec(
      "CREATE TABLE entries (user_id INTEGER, record INTEGER, date TEXT, code INTEGER, "
      "exercise TEXT, time REAL, amount REAL, elevation REAL, points REAL, calories REAL)");
  // The indexes first: the rows come in user order and, within a user, mostly in date order,
  // so each key goes at the end of its index, which costs less than sorting them all after.
  db.exec("CREATE INDEX entries_user ON entries (user_id)");
  db.exec("CREATE INDEX entries_user_date ON entries (user_id, date)");

  // Many rows per statement: the library's work per statement, not per value, is what takes
  // the time.
  constexpr int kColumns = 10;
  // Each full statement has 256 * 10 = 2560 parameters. SQLite limits how many one statement may
  // have, so raising either number has to respect that limit.
  constexpr int kRows = 256;
  // A decoded row waiting to be inserted. It owns its date text, because the buffer the record was
  // decoded from is reused for the next block.
  struct Pending {
    std::int64_t user = 0;
    std::int64_t record = 0;
    std::string date;
    std::int64_t code = 0;
    std::array<double, 5> reals{};
  };
  std::array<Pending, kRows> pending;
  // How many rows at the front of `pending` are filled. It stays below kRows between entries and
  // carries over from one user to the next, so a statement may mix users.
  int waiting = 0;
  // `rows` has to be at least 1, as VALUES with no group after it is not valid SQL.
  const auto statement = [&](int rows) {
    std::string sql = "INSERT INTO entries VALUES ";
    for (int r = 0; r < rows; ++r)
      sql += r == 0 ? "(?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?)";
    return std::make_unique<SqliteStatement>(db, sql);
  };
  const auto run_rows = [&](SqliteStatement& st, int rows) {
    for (int r = 0; r < rows; ++r) {
      const Pending& p = pending[static_cast<std::size_t>(r)];
      // Parameters before this row's first: row 0 uses 1 to 10, and row 2 uses 21 to 30.
      const int at = r * kColumns;
      st.bind(at + 1, p.user);
      st.bind(at + 2, p.record);
      // The date is left untouched in `pending` until st.run() has inserted it; the slot must not
      // be refilled before then.
      st.bind_static(at + 3, p.date);
      st.bind(at + 4, p.code);
      // A stored code outside the catalogue keeps its number but gets a NULL exercise. The test
      // also keeps such a code from being looked up.
      if (p.code >= scoring::kFirstCode && p.code <= scoring::kLastCode) {
        st.bind_static(at + 5, scoring::catalogue(static_cast<int>(p.code)).name);
      } else {
        st.bind_null(at + 5);
      }
      // Fills the last five columns in the order in which `reals` is set below: time, amount,
      // elevation, points, calories. The two places and the table have to agree.
      for (int i = 0; i < 5; ++i) st.bind(at + 6 + i, p.reals[static_cast<std::size_t>(i)]);
    }
    st.run();
  };
  // Prepared once and run for each full batch, since building the long statement anew every time
  // would undo the gain of batching.
  const std::unique_ptr<SqliteStatement> full = statement(kRows);
  const int users = static_cast<int>(std::min<long>(master.count(), data::kHighestUser));
  std::vector<std::uint8_t> block;
  for (int u = 1; u <= users; ++u) {
    progress.items(static_cast<std::uint64_t>(u - 1), static_cast<std::uint64_t>(users),
                   "user " + std::to_string(u));
    auto history = data::RecordFile::try_open(data::path_in(dir, data::history_file_name(u)),
                                              HistoryRecord::kSize, data::Access::read_only);
    if (!history) continue;
    const long n = history->count();
    constexpr long kBlock = 4096;
    // Starts past the header record, so a file with nothing else is skipped. A count of 5000 is
    // read as records 1 to 4096 and then the remaining 903.
    for (long k = 1; k < n; k += kBlock) {
      const long count = std::min(kBlock, n - k);
      block.resize(static_cast<std::size_t>(count) * HistoryRecord::kSize);
      history->read_run(k, block.data(), count);
      for (long i = 0; i < count; ++i) {
        const HistoryRecord e = data::decode_history(block.data() + i * HistoryRecord::kSize);
        Pending& p = pending[static_cast<std::size_t>(waiting)];
        p.user = u;
        // The record's position in the history file, not its position within the block, so the
        // number still finds the entry there.
        p.record = k + i;
        p.date = formats::stored_date_text(e.date.view());
        p.code = e.code;
        p.reals = {values::stored_real_decimal(e.time), values::stored_real_decimal(e.amount),
                   values::stored_real_decimal(e.elevation), values::stored_real_decimal(e.points),
                   values::stored_real_decimal(e.calories)};
        // Reading and inserting have separate batch sizes: 1000 entries in all make three full
        // statements and leave 232 rows waiting.
        if (++waiting == kRows) {
          run_rows(*full, kRows);
          waiting = 0;
        }
      }
    }
  }
  // The rest needs a shorter statement of its own, because the full one would also insert old rows
  // from the tail of `pending`. With nothing waiting no statement is built.
  if (waiting > 0) run_rows(*statement(waiting), waiting);
}

}  // namespace

int run_export_sqlite(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say which database to write");
  const std::string out = parsed->positional[0];
  const std::string dir = folder_argument(*parsed, 1);
  if (!require_folder("export sqlite", dir, io)) return kExitData;
  const std::string prefix = "kelvtool export sqlite: ";

  const std::filesystem::path out_path(out);
  // Only the last part of the path is compared, so such a name is refused in any folder, whether
  // or not the file exists and even with --force.
  if (is_data_file_name(out_path.filename().string())) {
    io.err << prefix << out << ": the name of a data file of the program; not written\n";
    return kExitData;
  }
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is missing still counts as
  // existing and needs --force. A status that cannot be read counts as existing too.
  const bool exists =
      std::filesystem::symlink_status(out_path, ec).type() != std::filesystem::file_type::not_found;
  if (exists && !parsed->flag("--force")) {
    io.err << prefix << out << " exists (--force replaces it)\n";
    return kExitData;
  }
  // This test does follow links: a link to a plain file passes, and the rename at the end replaces
  // the link, not its target. Folders and devices stop here.
  if (exists && !std::filesystem::is_regular_file(out_path, ec)) {
    io.err << prefix << out << " is not a plain file; not replaced\n";
    return kExitData;
  }
  if (exists) {
    // The same file under another name (a link) is a data file all the same.
    for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
      std::error_code same_ec;
      // The name is tested first, so files are compared only with data files. If a comparison
      // fails it counts as no match.
      if (is_data_file_name(f.path().filename().string()) &&
          std::filesystem::equivalent(f.path(), out_path, same_ec)) {
        io.err << prefix << out << " is the data file " << f.path().string() << "; not replaced\n";
        return kExitData;
      }
    }
  }

  // Taken before the master file is opened, as a leftover change may be rolled back first, and
  // held until return so that the three tables are read under the same lock.
  const data::ReadLock lock(dir);
  const std::string master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(master_path, MasterRecord::kSize,
                                           data::Access::read_only, &open_error);
  if (!master) {
    io.err << prefix << "cannot open " << master_path << ": " << values::error_text(open_error)
           << '\n';
    return kExitData;
  }

  // Built in a private folder beside OUT, reached through descriptors only, and moved onto
  // OUT while it is still the file written: nothing a member of OUT's folder swaps in is
  // written, followed or named OUT.
  const data::PathParts out_parts = data::split_path(out);
  const data::Folder out_folder(out_parts.dir);
  const std::string shown_folder =
      out_path.has_parent_path() ? out_path.parent_path().string() : std::string(".");
  // This and cannot_create return the exit code, so a caller can report and leave in one
  // statement.
  auto cannot_write = [&](const std::string& reason) {
    io.err << prefix << "cannot write " << out << ": " << reason << '\n';
    return kExitData;
  };
  auto cannot_create = [&](int error) {
    io.err << prefix << "cannot create a file in " << shown_folder << ": "
           << std::strerror(error) << '\n';
    return kExitData;
  };
  if (!out_folder.usable()) return cannot_create(out_folder.error());
  const std::string work_prefix = "." + out_parts.name + ".";
  // Has to run before the new folder is made: that one bears the same prefix, for OUT.db the text
  // ".OUT.db.", and would be among those looked for.
  data::remove_left_private_folders(out_folder, work_prefix);
  const data::PrivateFolder work(out_folder, work_prefix);
  if (!work.ok()) return cannot_create(work.error());
  // Readable and writable by the owner only. The descriptor stays open to the end because the
  // holds() checks use it to tell this file from another of the same name.
  const int fd = work.folder().create(out_parts.name, O_RDWR, 0600);
  if (fd < 0) return cannot_create(errno);
  // Closes the descriptor on each way out below, including the early returns and an exception.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  try {
    // Opened by name within the private folder, not through the path the user gave. The page size
    // has to be set before the first table is created, so the settings come ahead of the three
    // writers.
    SqliteDb db(work.folder().fd(), out_parts.name);
    // A file nobody sees until the rename: no journal and no waiting on the disk per step.
    // Large pages and cache, for speed. Nothing is sorted (the indexes grow as the rows come),
    // so sorter threads would have nothing to do.
    db.exec(
        "PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = MEMORY; "
        "PRAGMA cache_size = -65536; BEGIN");
    write_users(db, *master);
    write_months(db, *master);
    Progress progress(io, "kelvtool export sqlite");
    write_entries(db, *master, dir, progress);
    // Everything since BEGIN is one transaction. With the journal off nothing could be rolled
    // back, but a failure before this point only spoils the private file, which is then never
    // renamed.
    db.exec("COMMIT");
    // Closed before the fsync below, so that the library has nothing left to write once the file
    // has been flushed.
    db.close();
  } catch (const formats::SqliteError& e) {
    return cannot_write(e.what());
  }
  // The database reaches the disk before it takes OUT's name.
  if (!work.folder().holds(out_parts.name, fd)) return cannot_write("it was replaced");
  // The order matters: if the flush fails, || skips the rename and OUT stays as it was. errno then
  // belongs to whichever of the two calls failed.
  if (::fsync(fd) != 0 ||
      work.folder().rename(out_parts.name, out_folder, out_parts.name) != 0) {
    return cannot_write(std::strerror(errno));
  }
  // Looks again after the rename, so success is reported only if OUT's name leads to the very file
  // that was written.
  if (!out_folder.holds(out_parts.name, fd)) {
    return cannot_write("another file took its name as it was put in place");
  }
  notes(io) << prefix << "wrote " << out << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
