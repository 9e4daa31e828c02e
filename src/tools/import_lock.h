// What an import holds while it runs: a dry run reads under the folder's shared lock, a real
// import is one change (the exclusive lock and the journal).
#pragma once

#include <optional>
#include <string>

#include "data/transaction.h"

namespace kelv::tools {

struct ImportLock {
  ImportLock(const std::string& dir, bool dry_run) {
    if (dry_run) {
      read.emplace(dir);
    } else {
      change.emplace(dir);
    }
  }
  std::optional<data::ReadLock> read;
  std::optional<data::Transaction> change;
};

}  // namespace kelv::tools
