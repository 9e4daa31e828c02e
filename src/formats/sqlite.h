// Writing SQLite databases through the SQLite library: a connection and prepared statements.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kelv::formats {

// what(): the library's message.
struct SqliteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SqliteStatement;

class SqliteDb {
 public:
  // Opens or creates the database file; throws SqliteError.
  explicit SqliteDb(const std::string& path);
  // Opens the existing file `name` of the folder open as `folder_fd`, reached through that
  // descriptor alone (no name of the folder is looked up again) and following no link.
  SqliteDb(int folder_fd, const std::string& name);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(const std::string& sql);
  // Closes the file, reporting what the close itself found; the destructor only closes.
  void close();
  sqlite3* handle() { return db_; }

 private:
  void open(const std::string& path, int flags, const char* vfs);
  sqlite3* db_ = nullptr;
};

// One statement, bound by parameter index (from 1) and run again after each step().
class SqliteStatement {
 public:
  SqliteStatement(SqliteDb& db, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bind(int index, std::int64_t v);
  void bind(int index, double v);
  void bind(int index, std::string_view text);  // UTF-8, copied
  // Not copied: the text must stay as it is until the next run().
  void bind_static(int index, std::string_view text);
  void bind_null(int index);
  // Runs the statement (one that returns no rows), then resets it for the next values.
  void run();

 private:
  void check(int rc);
  SqliteDb& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace kelv::formats
