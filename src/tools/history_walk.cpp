/*
 * Finds a user's history file by folder and user number and opens it as fixed-size records.
 */
#include "tools/history_walk.h"

#include "data/history_file.h"

namespace kelv::tools {

std::optional<data::RecordFile> open_history(const std::string& dir, int user, int* error) {
  // `error` is passed on as it is, null by default.
  return data::RecordFile::try_open(data::path_in(dir, data::history_file_name(user)),
                                    data::HistoryRecord::kSize, data::Access::read_only, error);
}

}  // namespace kelv::tools
