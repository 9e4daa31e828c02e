/*
 * Deletes one logged entry and updates the user's master record in a single transaction, provided
 * record r still matches what the caller was shown.
 */
#include "scoring/entry_deletion.h"

#include <optional>

#include "data/history_file.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"

namespace kelv::scoring {

bool delete_logged_entry(data::RecordFile& master_file, int user, long r,
                         const data::HistoryRecord& shown, data::MasterRecord& master,
                         std::string_view dir) {
  data::Transaction change(dir, data::Commit::by_journal);
  std::optional<data::RecordFile> history = data::try_open_history(user, dir);
  if (!history || !data::history_record_is(*history, r, shown)) {
    change.commit();  // nothing was written; a joined change goes on
    return false;
  }
  const int month = entry_month(shown);
  // Settled before the deletion, which moves the records behind r, so that r still names the entry
  // to leave out.
  const bool month_kept = data::other_entry_matches(
      *history, r, [&](const data::HistoryRecord& k) { return entry_month(k) == month; });
  history.reset();
  // Journaled with the tail that moves, so that the change flushes its journal once.
  master_file.will_write(user - 1, 1);
  data::delete_entry(user, r, dir);
  // Read afresh, so remove_entry works on the file's record and not on the caller's copy.
  data::MasterRecord current = data::read_master(master_file, user);
  const auto after = month_kept ? MonthAfterDeletion::has_entries : MonthAfterDeletion::empty;
  if (remove_entry(current, shown, after)) data::write_master(master_file, user, current);
  change.commit();
  // Assigned only after the commit; a false return leaves the caller's copy untouched.
  master = current;
  return true;
}

}  // namespace kelv::scoring
