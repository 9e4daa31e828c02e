// The command line of one kelvtool command: options with a value, flags, positional arguments.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kelvtool.h"

namespace kelv::tools {

struct ArgSpec {
  std::string_view command;                     // "export", for messages
  std::string_view usage;                       // the command's --help text
  std::vector<std::string_view> value_options;  // "--user" takes "--user N" or "--user=N"
  std::vector<std::string_view> flags;          // "--dry-run"
  std::size_t max_positional = 0;
};

struct ParsedArgs {
  bool help = false;
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;         // the last value of each
  std::vector<std::pair<std::string, std::string>> option_values;  // every one, in order
  std::set<std::string, std::less<>> flags;

  std::optional<std::string> option(std::string_view name) const;
  // Every value of an option that may be given more than once.
  std::vector<std::string> values(std::string_view name) const;
  bool flag(std::string_view name) const { return flags.contains(name); }
};

// Nothing after writing the usage error to io.err: the command then exits with kExitUsage.
// With --help the usage goes to io.out and `help` is set.
std::optional<ParsedArgs> parse_args(Args args, const ArgSpec& command_line, ToolIo& io);

// Writes "kelvtool CMD: message" and the usage to io.err; returns kExitUsage.
int usage_error(const ArgSpec& command_line, ToolIo& io, std::string_view message);
// The usage error of a --user value that is no user ID.
int user_id_error(const ArgSpec& command_line, ToolIo& io);
// The user ID 1..999 that `text` is, digits only.
std::optional<int> user_id(std::string_view text);
// The user ID of a --user the command needs; nothing after the usage error on io.err.
std::optional<int> required_user(const ParsedArgs& parsed, const ArgSpec& command_line, ToolIo& io);

// The folder argument, or "." when none was given.
std::string folder_argument(const ParsedArgs& parsed, std::size_t index);

// False, after "kelvtool CMD: DIR is not a folder" on io.err, when `dir` is no folder.
bool require_folder(std::string_view command, const std::string& dir, ToolIo& io);

}  // namespace kelv::tools
