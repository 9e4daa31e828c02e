#include "data/users.h"

#include <unistd.h>

#include "data/history_file.h"

namespace kelv::data {

bool is_sex(std::string_view text) {
  return text == "M" || text == "F" || text == "m" || text == "f";
}

void save_user(RecordFile& master, const MasterRecord& r, std::string_view dir) {
  // The record first: a history file that cannot be created stops the program, and what was
  // typed must not be lost with it.
  write_master(master, r.user_id, r);
  create_history_file(r.user_id, dir);
}

void delete_user(RecordFile& master, int user, std::string_view dir) {
  // Whatever keeps the history file from going away leaves it, and the user is still deleted.
  ::unlink(path_in(dir, history_file_name(user)).c_str());
  write_master(master, user, deleted_master_record(user));
}

}  // namespace kelv::data
