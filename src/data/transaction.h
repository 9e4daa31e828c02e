// One change of a data folder at a time, all or nothing: a folder lock and a rollback journal.
//
// A change (a logged entry, a deletion, a saved user, the password settings, a whole import)
// runs inside a Transaction. The Transaction takes the folder's exclusive lock (flock on the
// folder itself, which no member can remove or swap the way a lock file can be), first rolling
// back a journal that a killed writer left.
// While it is active, every write, creation, truncation, erasure and rename of a file of that
// folder made through the file layer (RecordFile, write_master, insert_entry, rewrite_history,
// create_history_file, erase_file, rename_file) first copies the bytes it is about to overwrite
// into the journal kelv.jnl and flushes it. Only the program's own names are journaled
// (is_program_file_name). commit() flushes the changed files and the folder
// (a change of many files: the whole file system at once, syncfs, and before Linux 5.8, whose
// syncfs reports no write-back error, each file again), then deletes the journal: that
// deletion is the moment the change happens. A Transaction left without commit() (Esc, an
// exception, a failing file operation's error stop, a kill) leaves the folder as it was
// before, at once or at the next start.
//
// How a screen uses it, around the writes of one confirmed change and nothing else:
//
//   {
//     data::Transaction tx;                          // may wait for another copy's change
//     MasterRecord m = data::read_master(master, u); // re-read inside the lock: never write
//     scoring::add_entry(m, entry);                  //   back a copy read before it
//     data::write_master(master, u, m);
//     data::insert_entry(history, entry);
//     tx.commit();
//   }
//
// Files may be opened before the Transaction; reads through them see other copies' changes
// once the lock is taken. Never wait for a key while a Transaction is active. Readers that
// walk several files (reports, export, check) hold a ReadLock while they read. Files are
// created with O_EXCL | O_NOFOLLOW and their final mode: that of kelvmast.dat, or 0600 when
// there is none yet.
//
// The journal is a header record and then records of the files a change touches and the bytes
// they held before it; data/journal_format.h gives their layout.
// Records are flushed before the data writes they guard, so a torn or bad record ends the
// journal: nothing after it was written yet. Play-back restores every range, cuts each file
// to its size, recreates an erased file and removes created ones.
//
// Anyone of the group may write the folder, so a journal is input, not orders: play-back
// touches only the program's own names, follows no link, writes only plain files of one link,
// never applies the mode, owner or group a journal names (a recreated file is created like any
// new file), and never grows a file past what its ranges restore. A journal that fails any of
// this is not played at all: the error stop names what is wrong and how to set it aside.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::data {

inline constexpr std::string_view kJournalFile = "kelv.jnl";
// Where `kelvtool journal --set-aside` puts a journal that is not played back.
inline constexpr std::string_view kSetAsideJournalFile = "kelv.jnl.bad";
// The summary's temporary file in OUT's folder as earlier versions named it (this prefix and the
// process ID): a journal of theirs may still list it.
inline constexpr std::string_view kSummaryTempPrefix = "kelvmast.sum.tmp-";

// The names the program writes in a folder: kelvpw.dat, kelvmast.dat, kelvmast.sum and
// hist001.dat .. hist999.dat. A journal lists no other (but the summary's temporary file).
bool is_program_file_name(std::string_view name);

// How a change reaches the disk.
//   in_place    each write goes into its file once its original bytes are in the journal; the
//               commit flushes the files and removes the journal.
//   by_journal  for a change of a few writes a person waits for (a logged entry, a deletion):
//               the writes wait in memory, and the commit writes them into the journal as new
//               bytes with a commit record, flushed once. From then on the change is made:
//               play-back finishes it instead of undoing it. The files are written, flushed and
//               the journal removed by finish_committed_change(), at once unless
//               set_finish_later(true), and in any case before this process takes another
//               lock. A write the journal cannot take so (a creation, an erasure, a rename, a
//               read of a waiting file before the commit) makes the change go on in place.
enum class Commit { in_place, by_journal };

class Transaction {
 public:
  // Takes the exclusive lock of `dir` (empty: the current directory). A Transaction made while
  // one is active on the same folder joins it (and its way of committing): its commit() does
  // nothing, and leaving it without commit() is the error stop, which rolls back the whole
  // change.
  explicit Transaction(std::string_view dir = {}, Commit commit = Commit::in_place);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();

 private:
  long serial_ = 0;  // which change this object belongs to
  bool joined_ = false;
  bool done_ = false;
};

// Writes the files of a change committed by its journal, flushes them, removes the journal and
// lets the folder's lock go; nothing when no such change waits. kelv calls it once the screen
// after the change is drawn, before it waits for a key (set_finish_later(true)).
void finish_committed_change();
void set_finish_later(bool later);

// A shared lock for reading a consistent folder; like a Transaction, never held while waiting
// for a key (hold it around the reading of one report, one export). A leftover journal is rolled
// back first (under a brief exclusive lock) unless `roll_back_leftover` is false (check writes
// nothing). A folder that cannot be locked is the error stop: nothing is read unlocked.
class ReadLock {
 public:
  explicit ReadLock(std::string_view dir = {}, bool roll_back_leftover = true);
  ~ReadLock();
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

 private:
  bool held_ = false;
  unsigned long long dev_ = 0;
  unsigned long long ino_ = 0;
};

// Rolls back a journal left by a writer that ended without committing, under the exclusive
// lock. True when there was one. A journal that cannot be played back is the error stop.
bool recover_folder(std::string_view dir = {});

// Called with true when a lock is not granted within a moment and the caller waits, and with
// false once it is granted: kelv says so on row 24, kelvtool on standard error. `what` is what
// it waits for: "another copy to finish its change" or "another copy to finish reading".
using LockWaitHook = void (*)(bool waiting, std::string_view what);
void set_lock_wait_hook(LockWaitHook hook);
// The same with who holds the lock, as far as the system says ("pid 1234 kelvtool"; empty when
// it does not), called again about every tenth of a second while the wait goes on: true leaves
// the wait, which is the error stop with nothing changed (Esc on a screen). Either hook replaces
// the other.
using LockWaitHolderHook = bool (*)(bool waiting, std::string_view what, std::string_view holder);
void set_lock_wait_hook(LockWaitHolderHook hook);
void set_lock_wait_hook(std::nullptr_t);
// With true, a wait the holder hook leaves throws LockWaitLeft from the Transaction or ReadLock
// that waited, with nothing locked or changed, instead of the error stop: kelv goes back to the
// menu.
struct LockWaitLeft {};
void set_lock_wait_left_returns(bool returns);
// The longest wait for a lock, in seconds (negative: for ever, as at first). Past it the error
// stop says so and exits with `exit_code` (0: the error stop's own).
void set_lock_wait_limit(double seconds, int exit_code = 0);

// A journal left in a folder, as `kelvtool journal` shows it and `kelvtool check` judges it.
struct JournalReport {
  bool present = false;
  bool committed = false;          // made: playing it back finishes the change
  std::string problem;             // why it is not played back; empty when it can be
  std::vector<std::string> files;  // one line per file it lists
};
JournalReport inspect_journal(std::string_view dir = {});
// Renames kelv.jnl to kelv.jnl.bad under the folder's exclusive lock, so that the folder can be
// used again; empty when done, else what failed.
std::string set_journal_aside(std::string_view dir = {});

// For both programs at start: no core dumps (the files hold passwords, and so does memory),
// and a write past the file-size limit fails as a write instead of killing the process.
void guard_process();

// The mode a new file of `dir` is created with: that of kelvmast.dat without execute bits, or
// 0600 when there is none.
unsigned new_file_mode(std::string_view dir);
// Gives the open file `fd` what a new file of `dir` gets: that mode, and the group of
// kelvmast.dat, so that a shared folder stays shared.
void give_new_file_mode(int fd, std::string_view dir);

}  // namespace kelv::data
