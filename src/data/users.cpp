#include "data/users.h"

#include "data/history_file.h"

namespace kelv::data {

bool is_sex(std::string_view text) {
  return text == "M" || text == "F" || text == "m" || text == "f";
}

void save_user(RecordFile& master, const MasterRecord& r, std::string_view dir) {
  create_history_file(r.user_id, dir);
  write_master(master, r.user_id, r);
}

void delete_user(RecordFile& master, int user, std::string_view dir) {
  erase_file(path_in(dir, history_file_name(user)));
  write_master(master, user, deleted_master_record(user));
}

}  // namespace kelv::data
