// The start that every command reading or changing a data folder shares: the folder checked,
// its lock taken and its master file opened, each failure with its one message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/record_file.h"
#include "data/transaction.h"
#include "tools/kelvtool.h"

namespace kelv::tools {

enum class Hold {
  nothing,  // the files are read as they are (chart, which draws one record)
  read,     // the shared lock: a leftover change is rolled back first
  change,   // one change: the exclusive lock and the journal
};

// A dry run only reads; the real one is one change.
constexpr Hold read_or_change(bool dry_run) {
  return dry_run ? Hold::read : Hold::change;
}

struct CommandFolder {
  std::string dir;
  std::string master_path;
  std::optional<data::ReadLock> read;
  std::optional<data::Transaction> change;
  std::optional<data::RecordFile> master;

  // False after "kelvtool CMD: DIR is not a folder" or "kelvtool CMD: cannot open PATH: reason"
  // on io.err; the command then exits with kExitData.
  bool open(std::string_view command, const std::string& folder, Hold hold, data::Access access,
            ToolIo& io);
  // The users of the master file: "kelvtool CMD: PATH has no user N (it holds M)" when `user`
  // is beyond them.
  bool has_user(std::string_view command, long user, ToolIo& io) const;
};

}  // namespace kelv::tools
