// Play-back of a journal a change left: read, judged whole before anything is written, then
// played or refused. Internal to the data layer.
#pragma once

#include "data/folder.h"

namespace kelv::data::detail {

// Plays the journal of `folder` back and deletes it; the caller holds the exclusive lock. False
// with errno set when it cannot be done now; the journal then stays for the next try. A journal
// that must not be played is the error stop.
bool play_back(const Folder& folder);

}  // namespace kelv::data::detail
