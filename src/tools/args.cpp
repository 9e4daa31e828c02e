/*
 * Sorts a command's arguments by the options its ArgSpec names, and reports mistakes together with
 * that command's usage text. parse_args does the full reading and may set io.quiet;
 * first_positional walks the raw arguments, writes nothing and reports no mistakes. When
 * parse_args or required_user returns nothing, the message is already on io.err and the caller has
 * only to return kExitUsage.
 */
#include "tools/args.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>

#include "data/records.h"

namespace kelv::tools {

std::optional<std::string> ParsedArgs::option(std::string_view name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedArgs::values(std::string_view name) const {
  std::vector<std::string> found;
  for (const auto& [option_name, value] : option_values) {
    if (option_name == name) found.push_back(value);
  }
  return found;
}

int usage_error(const ArgSpec& command_line, ToolIo& io, std::string_view message) {
  io.err << "kelvtool " << command_line.command << ": " << message << "\n\n" << command_line.usage;
  return kExitUsage;
}

int user_id_error(const ArgSpec& command_line, ToolIo& io) {
  return usage_error(command_line, io,
                     "--user takes a user ID from 1 to " + std::to_string(data::kHighestUser));
}

std::optional<int> user_id(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The end test rejects "12x", where reading stops at the x; a number too large for int sets
  // `ec`. "-5" does parse and falls to the lower bound, while "007" is accepted as 7.
  if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > data::kHighestUser) {
    return std::nullopt;
  }
  return n;
}

std::optional<int> required_user(const ParsedArgs& parsed, const ArgSpec& command_line,
                                 ToolIo& io) {
  const auto text = parsed.option("--user");
  if (!text) {
    usage_error(command_line, io, "say which user with --user N");
    return std::nullopt;
  }
  const std::optional<int> id = user_id(*text);
  if (!id) user_id_error(command_line, io);
  return id;
}

std::optional<ParsedArgs> parse_args(Args args, const ArgSpec& command_line, ToolIo& io) {
  ParsedArgs parsed;
  const auto known = [](const std::vector<std::string_view>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is too short to be an option and counts as positional, as does everything after
    // "--".
    if (options_done || a.size() < 2 || a[0] != '-') {
      parsed.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    if (a == "-q" || a == "--quiet") {
      io.quiet = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      parsed.help = true;
      io.out << command_line.usage;
      // Help ends the reading at once, so mistakes later on the line go unreported.
      return parsed;
    }
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (known(command_line.value_options, name)) {
      if (eq != std::string::npos) {
        // "--user=" is accepted here with an empty value; judging the value is left to the
        // command.
        parsed.options[name] = a.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash, and the
        // loop then skips it.
        parsed.options[name] = args[++i];
      } else {
        usage_error(command_line, io, name + " needs a value");
        return std::nullopt;
      }
      parsed.option_values.emplace_back(name, parsed.options[name]);
    } else if (known(command_line.flags, a)) {
      // Flags are matched with the whole argument, so one written with "=value" is an unknown
      // option.
      parsed.flags.insert(a);
    } else {
      usage_error(command_line, io, "unknown option '" + a + "'");
      return std::nullopt;
    }
  }
  // Checked after the loop, so a bad option is reported before a surplus argument.
  if (parsed.positional.size() > command_line.max_positional) {
    usage_error(command_line, io,
                "unexpected argument '" + parsed.positional[command_line.max_positional] + "'");
    return std::nullopt;
  }
  return parsed;
}

std::optional<std::string_view> first_positional(Args args, const ArgSpec& command_line) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      if (i + 1 == args.size()) return std::nullopt;
      return args[i + 1];
    }
    if (a.size() < 2 || a[0] != '-') return a;
    const auto& takes_value = command_line.value_options;
    if (a.find('=') == std::string::npos &&
        std::find(takes_value.begin(), takes_value.end(), a) != takes_value.end()) {
      // Steps over the option's separate value, which would otherwise be taken for the positional.
      ++i;
    }
  }
  return std::nullopt;
}

std::string folder_argument(const ParsedArgs& parsed, std::size_t index) {
  return index < parsed.positional.size() ? parsed.positional[index] : ".";
}

}  // namespace kelv::tools

#include <filesystem>

namespace kelv::tools {

bool require_folder(std::string_view command, const std::string& dir, ToolIo& io) {
  // With an error code passed in, a failed lookup gives false instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  io.err << "kelvtool " << command << ": " << dir << " is not a folder\n";
  return false;
}

}  // namespace kelv::tools
