#include "data/users.h"

#include <sys/stat.h>

#include <stdexcept>

#include "data/history_file.h"
#include "data/transaction.h"

namespace kelv::data {

bool is_sex(std::string_view text) {
  return text == "M" || text == "F" || text == "m" || text == "f";
}

int highest_personal_number(std::string_view name) {
  if (name == "weight") return kHighestWeight;
  if (name == "age") return kHighestAge;
  throw std::invalid_argument("highest_personal_number: no such field");
}

void save_user(RecordFile& master, int user, const MasterRecord& r, std::string_view dir) {
  Transaction change(dir);  // joins the caller's
  // The history file first, so that no user is ever on file without one.
  if (!try_open_history(user, dir) && !create_history_file(user, dir)) {
    // Something of that name is there and does not open: the open stops and names the reason.
    RecordFile::open(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
  }
  write_master(master, user, r);
  change.commit();
}

void save_user(RecordFile& master, const MasterRecord& r, std::string_view dir) {
  save_user(master, r.user_id, r, dir);
}

void delete_user(RecordFile& master, int user, std::string_view dir) {
  Transaction change(dir);  // joins the caller's
  // A plain history file goes through the journal, so that a roll-back brings it back;
  // anything else of that name (a folder, a link) stays, and the user is still deleted.
  const std::string path = path_in(dir, history_file_name(user));
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) erase_file(path);
  write_master(master, user, deleted_master_record(user));
  change.commit();
}

}  // namespace kelv::data
