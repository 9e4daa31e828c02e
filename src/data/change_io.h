// What the active change, the locks and play-back share: whole reads and writes through the
// seam, the folder's flushes, the mode of a new file, and the checks of a name in the folder.
// Internal to the data layer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/folder.h"

namespace kelv::data::detail {

// The folder `dir` names: "." for the empty one.
std::string folder_path(std::string_view dir);

// False with errno set; a short write or read is retried, an end of file is EIO.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset);
bool read_all(int fd, std::uint8_t* bytes, std::size_t size, off_t offset);

int sync_folder(std::string_view dir);
int sync_folder_after_commit(std::string_view dir);
void sync_folder_quietly(std::string_view dir);

bool master_stat(const Folder& folder, struct stat& st);
void give_mode(int fd, const Folder& folder, mode_t mode);

// A name of the folder itself: no path, no "." or "..".
bool plain_name(std::string_view name);
bool digits(std::string_view text);
bool is_summary_temp_name(std::string_view name);
// Quoted, printable ASCII as is and any other byte as \xHH.
std::string shown_name(std::string_view name);

}  // namespace kelv::data::detail
