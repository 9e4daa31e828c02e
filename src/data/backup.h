// A copy of every data file of a folder, taken before an operation that changes many of them at
// once, so that a mistaken run can be undone by copying the files back.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::data {

struct Backup {
  bool ok = false;
  std::string folder;  // "backup/YYYYMMDD-HHMMSS", relative to the data folder
  std::string error;   // what failed, when not ok
};

// Copies kelvpw.dat, kelvmast.dat, kelvmast.sum (when present) and every hist###.dat of `dir`
// (empty: the current folder) into a new folder backup/YYYYMMDD-HHMMSS beside them, named by the
// local time `when`; a folder of that name taken already gets "-2", "-3", ... appended. The
// copy is written as YYYYMMDD-HHMMSS.partial and renamed once every file of it is on the disk.
// No link is followed: a data file that is a link (or a pipe, a device, a second name of
// another file) is refused before anything is copied, and so is a backup that is no folder of
// its own. backup/ and the snapshot get the data folder's group and permission bits. On a
// failure the partial folder is removed again and nothing else was touched.
Backup back_up_data_files(std::string_view dir, std::time_t when);

// The data files a backup takes, as names inside `dir`, in name order.
std::vector<std::string> data_file_names(std::string_view dir);

}  // namespace kelv::data
