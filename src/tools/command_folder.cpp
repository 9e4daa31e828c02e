/*
 * Begins a command's work on a data folder: open checks the folder, takes the lock that hold asks
 * for, if any, and only then opens the master file, so that its contents cannot be taken from
 * before the lock.
 */
#include "tools/command_folder.h"

#include <ostream>

#include "data/records.h"
#include "tools/args.h"
#include "values/fatal.h"

namespace kelv::tools {

bool CommandFolder::open(std::string_view command, const std::string& folder, Hold hold,
                         data::Access access, ToolIo& io) {
  dir = folder;
  if (!require_folder(command, dir, io)) return false;
  if (hold == Hold::read) read.emplace(dir);
  if (hold == Hold::change) change.emplace(dir);
  master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  master = data::RecordFile::try_open(master_path, data::MasterRecord::kSize, access, &open_error);
  if (!master) {
    io.err << "kelvtool " << command << ": cannot open " << master_path << ": "
           << values::error_text(open_error) << '\n';
  }
  return master.has_value();
}

// Needs an open that returned true, since master is used here without a test. The record count is
// also the highest user number.
bool CommandFolder::has_user(std::string_view command, long user, ToolIo& io) const {
  const long users = master->count();
  if (user <= users) return true;
  io.err << "kelvtool " << command << ": " << master_path << " has no user " << user
         << " (it holds " << users << ")\n";
  return false;
}

}  // namespace kelv::tools
