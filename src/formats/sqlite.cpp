#include "formats/sqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace kelv::formats {

namespace {

// The default file system of SQLite, but taking a name as given: it would resolve the links on
// the way to a file (/proc/self/fd/N among them) into a path and open that, which a folder
// renamed meanwhile would lead elsewhere.
int name_as_given(sqlite3_vfs*, const char* name, int size, char* out) {
  const std::size_t n = std::strlen(name);
  if (name[0] != '/' || n + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, n + 1);
  return SQLITE_OK;
}

// Before the library starts (later calls are refused, harmlessly): no memory statistics, which
// take a global mutex per allocation.
void configure_once() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

constexpr const char* kHeldFolderVfs = "kelv-held-folder";

void register_held_folder_vfs() {
  configure_once();
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs v = *sqlite3_vfs_find(nullptr);
    v.zName = kHeldFolderVfs;
    v.xFullPathname = &name_as_given;
    return v;
  }();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  (void)registered;
}

// The message belongs to the connection's latest failure, so call this before anything else uses
// `db`.
[[noreturn]] void fail(sqlite3* db, int rc) {
  throw SqliteError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

}  // namespace

SqliteDb::SqliteDb(const std::string& path) {
  configure_once();
  open(path, SQLITE_OPEN_CREATE, nullptr);
}

SqliteDb::SqliteDb(int folder_fd, const std::string& name) {
  register_held_folder_vfs();
  open("/proc/self/fd/" + std::to_string(folder_fd) + "/" + name, SQLITE_OPEN_NOFOLLOW,
       kHeldFolderVfs);
}

void SqliteDb::open(const std::string& path, int flags, const char* vfs) {
  // One thread uses a connection: none of its mutexes.
  const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | flags, vfs);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(message);
  }
}

SqliteDb::~SqliteDb() {
  if (db_) sqlite3_close(db_);
}

void SqliteDb::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw SqliteError(text);
  }
}

void SqliteDb::close() {
  const int rc = sqlite3_close(db_);
  // On refusal db_ stays set, so the destructor tries again.
  if (rc != SQLITE_OK) fail(db_, rc);
  db_ = nullptr;
}

SqliteStatement::SqliteStatement(SqliteDb& db, const std::string& sql) : db_(db) {
  const int rc =
      sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db.handle(), rc);
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt_);
}

void SqliteStatement::check(int rc) {
  if (rc != SQLITE_OK) fail(db_.handle(), rc);
}

void SqliteStatement::bind(int index, std::int64_t v) {
  check(sqlite3_bind_int64(stmt_, index, v));
}

void SqliteStatement::bind(int index, double v) {
  check(sqlite3_bind_double(stmt_, index, v));
}

void SqliteStatement::bind(int index, std::string_view text) {
  check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT));
}

void SqliteStatement::bind_static(int index, std::string_view text) {
  check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
}

void SqliteStatement::bind_null(int index) {
  check(sqlite3_bind_null(stmt_, index));
}

void SqliteStatement::run() {
  const int rc = sqlite3_step(stmt_);
  // Resetting before the check leaves the statement ready for new values even after a failure.
  // Bindings survive a reset: a parameter not bound again keeps its last value.
  sqlite3_reset(stmt_);
  if (rc != SQLITE_DONE) fail(db_.handle(), rc);
}

}  // namespace kelv::formats
