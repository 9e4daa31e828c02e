#include "tools/table_input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/args.h"

namespace kelv::tools {

std::optional<std::string> read_input_file(std::string_view command, const std::string& path,
                                           std::ostream& err) {
  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  if (!in || in.bad()) {
    err << "kelvtool " << command << ": cannot read " << path << '\n';
    return std::nullopt;
  }
  return std::move(buffer).str();
}

std::optional<TableInput> read_table_input(Args args, const ArgSpec& command_line, ToolIo& io,
                                           int& exit) {
  const auto parsed = parse_args(args, command_line, io);
  exit = !parsed ? kExitUsage : kExitOk;
  if (!parsed || parsed->help) return std::nullopt;
  if (parsed->positional.empty()) {
    exit = usage_error(command_line, io, "say which file to import");
    return std::nullopt;
  }
  TableInput input;
  input.path = parsed->positional[0];
  const std::optional<InputFormat> format =
      formats::input_format(parsed->option("--format"), input.path);
  if (!format) {
    exit = usage_error(command_line, io, "--format takes csv or json");
    return std::nullopt;
  }
  input.format = *format;
  input.dry_run = parsed->flag("--dry-run");
  input.as_stored = parsed->flag("--as-stored");
  input.dir = folder_argument(*parsed, 1);
  exit = kExitData;
  if (!require_folder(command_line.command, input.dir, io)) return std::nullopt;
  std::optional<std::string> text = read_input_file(command_line.command, input.path, io.err);
  if (!text) return std::nullopt;
  input.text = std::move(*text);
  exit = kExitOk;
  return input;
}

int refuse_input(std::string_view command, std::vector<InputProblem> problems, std::ostream& err) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const InputProblem& a, const InputProblem& b) { return a.line < b.line; });
  for (const InputProblem& p : problems) {
    err << "line " << p.line;
    if (p.column > 0) err << ", column " << p.column;
    err << ": " << p.reason << '\n';
  }
  std::size_t lines = 0;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i == 0 || problems[i].line != problems[i - 1].line) ++lines;
  }
  err << "kelvtool " << command << ": " << lines << (lines == 1 ? " bad line" : " bad lines")
      << ", nothing written\n";
  return kExitData;
}

}  // namespace kelv::tools
