// The data of the disk-speed table: folders of 999 users with or without history, import CSV
// files, and the same rows in an sqlite3 database for the comparison.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "values/date.h"
#include "values/real6.h"

namespace kelv::bench {

constexpr int kUsers = 999;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Where the import rows of 1991 fall among a user's existing entries, which come a little under
// two a day: all after them (the entries run from 1988 to the end of 1989; a month's log added
// to the years before), or among them (from 1990 on: a little under half of each file moves).
enum class Placement { after, among };

inline values::Date existing_date(long k, Placement p) {
  const values::Date start =
      p == Placement::after ? values::Date{1988, 1, 1} : values::Date{1990, 1, 1};
  return values::add_days(start, static_cast<int>(k * 7 / 10));
}

inline data::HistoryRecord existing_entry(int user, long k, Placement p) {
  data::HistoryRecord e;
  e.date = values::LStr<6>::from(values::to_yymmdd(existing_date(k, p)));
  e.code = static_cast<std::int16_t>(1 + (user + k) % 49);
  e.time = values::Real6::from_double(static_cast<double>(10 + k % 50));
  e.amount = values::Real6::from_double(1 + static_cast<double>(k % 90) / 10);
  e.points = values::Real6::from_double(static_cast<double>(k % 97) * 0.37);
  e.calories = values::Real6::from_double(static_cast<double>(k % 500) * 1.3);
  return e;
}

// kelvmast.dat with users 1..999 and each history file with `entries` entries after its header.
inline void write_folder(const std::string& dir, long entries, Placement p = Placement::among) {
  data::RecordFile master =
      data::RecordFile::create(data::path_in(dir, data::kMasterFile), data::MasterRecord::kSize);
  std::vector<std::uint8_t> bytes;
  for (int u = 1; u <= kUsers; ++u) {
    data::MasterRecord m = data::new_master_record(u);
    m.name = values::LStr<20>::from("User " + std::to_string(u));
    m.sex = values::LStr<1>::from(u % 2 ? "M" : "F");
    m.weight = static_cast<std::int16_t>(110 + u % 120);
    m.age = static_cast<std::int16_t>(20 + u % 50);
    data::write_master(master, u, m);
    bytes.assign(static_cast<std::size_t>(entries + 1) * data::HistoryRecord::kSize, 0);
    data::encode(data::history_header(), bytes.data());
    for (long k = 1; k <= entries; ++k) {
      data::encode(existing_entry(u, k, p),
                   bytes.data() + static_cast<std::size_t>(k) * data::HistoryRecord::kSize);
    }
    data::RecordFile h = data::RecordFile::create(data::path_in(dir, data::history_file_name(u)),
                                                  data::HistoryRecord::kSize);
    h.write_run(0, bytes.data(), entries + 1);
  }
}

// All of `bytes` written at `at`, however many calls that takes.
inline bool write_all_at(int fd, const char* bytes, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, bytes, size, at);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

inline void copy_folder(const std::string& from, const std::string& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy(from, to);
}

// The bytes that differ between the folders `before` and `after`: of each file the positions
// whose byte changed, and what it grew or shrank by; a file only on one side counts whole.
inline double changed_mb(const std::string& before, const std::string& after) {
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  namespace fs = std::filesystem;
  std::uintmax_t changed = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(after)) {
    if (!e.is_regular_file()) continue;
    const fs::path old = fs::path(before) / e.path().filename();
    const std::string b = fs::exists(old) ? read(old) : std::string();
    const std::string a = read(e.path());
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) changed += a[i] != b[i];
    changed += std::max(a.size(), b.size()) - common;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(before)) {
    if (e.is_regular_file() && !fs::exists(fs::path(after) / e.path().filename())) {
      changed += e.file_size();
    }
  }
  return static_cast<double>(changed) / 1e6;
}

// Import rows of 1991 over users 1..999, the dates of one user out of order.
inline void write_import_csv(const std::string& path, long rows) {
  std::ofstream csv(path, std::ios::binary);
  csv << "user_id,date,code,time,amount,elevation\r\n";
  char line[96];
  for (long i = 0; i < rows; ++i) {
    const long day = 28 - (i * 7) % 28;
    const long month = 12 - (i / kUsers) % 12;
    std::snprintf(line, sizeof line, "%ld,1991-%02ld-%02ld,%ld,%ld,%ld.5,\r\n", 1 + i % kUsers,
                  month, day, 1 + i % 2, 20 + i % 40, 1 + i % 9);
    csv << line;
  }
}

// The existing entries of write_folder as import CSV, for loading the same rows into sqlite3.
inline void write_existing_csv(const std::string& path, long entries, Placement p) {
  std::ofstream csv(path, std::ios::binary);
  csv << "user_id,date,code,time,amount,elevation\r\n";
  char line[96];
  for (int u = 1; u <= kUsers; ++u) {
    for (long k = 1; k <= entries; ++k) {
      const values::Date d = existing_date(k, p);
      const data::HistoryRecord e = existing_entry(u, k, p);
      std::snprintf(line, sizeof line, "%d,%04d-%02d-%02d,%d,%.17g,%.17g,\r\n", u, d.year, d.month,
                    d.day, e.code, e.time.value(), e.amount.value());
      csv << line;
    }
  }
}

// The table the comparison imports into: indexed on (user_id, date).
inline void create_sqlite_db(const std::string& db, const std::string& dir,
                             const std::string& rows_csv = {}) {
  const std::string script = dir + "/create.sql";
  std::ofstream sql(script);
  sql << "CREATE TABLE entries(user_id INTEGER, date TEXT, code INTEGER, time REAL, amount REAL,"
         " elevation REAL);\n"
         "CREATE INDEX entries_user_date ON entries(user_id, date);\n";
  if (!rows_csv.empty()) sql << ".import --csv --skip 1 " << rows_csv << " entries\n";
  sql.close();
  std::filesystem::remove(db);
  if (!run_child({"sqlite3", "-bail", db}, script, "/dev/null").ok) {
    std::fprintf(stderr, "sqlite3 could not make %s (Debian package sqlite3)\n", db.c_str());
    std::exit(1);
  }
}

// The rows in one transaction with every commit synced, as kelvtool's import is.
inline std::string write_sqlite_import_script(const std::string& dir, const std::string& csv) {
  const std::string script = dir + "/import.sql";
  std::ofstream sql(script);
  sql << "PRAGMA synchronous=FULL;\nBEGIN;\n.import --csv --skip 1 " << csv
      << " entries\nCOMMIT;\n";
  return script;
}

}  // namespace kelv::bench
