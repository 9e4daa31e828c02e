// The folder's lock: shared for readers, exclusive for a change, held on the folder itself and
// counted per process, so that a change may read and a reader may start a change. Internal to
// the data layer.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "data/folder.h"

namespace kelv::data::detail {

struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderId&) const = default;
};

// The folder `dir` as the system knows it; nothing (errno) when it is no folder.
std::optional<FolderId> folder_id(std::string_view dir);

// Takes the lock, waiting as the wait hooks and limit say; a folder that cannot be locked is
// the error stop.
FolderId acquire(std::string_view dir, bool exclusive);
void release(const FolderId& id, bool exclusive);
// The folder through the descriptor the lock holds, when this process holds one.
Folder locked_folder(const FolderId& id, std::string_view dir);

}  // namespace kelv::data::detail
