// kelvtool init: the two files the program needs and never creates itself.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "tools/args.h"
#include "tools/kelvtool.h"

namespace kelv::tools {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool init [DIR]\n"
    "\n"
    "Creates kelvpw.dat (the system password, personal passwords not required) and an empty\n"
    "kelvmast.dat in DIR (default: the current folder; created with mode 0700 when missing).\n"
    "Both files are created with mode 0600: they hold the passwords. The system password,\n"
    "up to 9 printable ASCII characters, is asked twice without echo on a terminal;\n"
    "otherwise one line is read from standard input. A folder that already holds either file\n"
    "is left untouched.\n";

const ArgSpec kSpec{"init", kUsage, {}, {}, 1};

// The terminal's settings while echo is off, for a signal that ends the program there.
termios g_saved{};
volatile std::sig_atomic_t g_echo_off = 0;

void restore_echo_and_die(int sig) {
  if (g_echo_off) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, "\n", 1);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Reads one line; on a terminal without echo, the prompt and the newline on io.err. Ctrl-C
// (or another signal that ends the program) gives the terminal its echo back first.
bool read_secret_line(ToolIo& io, std::string_view prompt, std::string& line) {
  if (!io.in_is_terminal) return static_cast<bool>(std::getline(io.in, line));
  // Echo goes off before the prompt shows: what is typed once it shows is never echoed, nor
  // thrown away by the flush of the switch.
  const bool have_terminal = ::tcgetattr(STDIN_FILENO, &g_saved) == 0;
  constexpr std::array kSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  std::array<struct sigaction, kSignals.size()> before{};
  if (have_terminal) {
    struct sigaction action {};
    action.sa_handler = &restore_echo_and_die;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], &action, &before[i]);
    }
    termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    g_echo_off = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  io.err << prompt << std::flush;
  const bool ok = static_cast<bool>(std::getline(io.in, line));
  if (have_terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_echo_off = 0;
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &before[i], nullptr);
  }
  return ok;
}

std::optional<std::string> read_system_password(ToolIo& io) {
  std::string first;
  if (io.in_is_terminal) {
    io.err << "The system password is the password of the person in charge of this folder: with\n"
              "it, user ID 0 logs in with full access. At most 9 characters.\n";
  }
  if (!read_secret_line(io, "System password: ", first)) {
    io.err << "kelvtool init: no password given\n";
    return std::nullopt;
  }
  if (!first.empty() && first.back() == '\r') first.pop_back();
  // One message for every refusal: it tells the rule, nothing of the password typed.
  const bool printable =
      std::all_of(first.begin(), first.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
  if (first.size() > 9 || !printable) {
    io.err << "kelvtool init: the system password is refused: it takes up to 9 printable ASCII "
              "characters\n";
    return std::nullopt;
  }
  if (io.in_is_terminal) {
    std::string again;
    if (!read_secret_line(io, "Again: ", again) || again != first) {
      io.err << "kelvtool init: the two passwords differ; nothing was created\n";
      return std::nullopt;
    }
  }
  return first;
}

}  // namespace

int run_init(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  const std::string dir = folder_argument(*parsed, 0);
  std::error_code ec;
  const bool dir_missing = !std::filesystem::exists(dir, ec);
  if (!dir_missing && !require_folder("init", dir, io)) return kExitData;

  const std::string password_path = data::path_in(dir, data::kPasswordFile);
  const std::string master_path = data::path_in(dir, data::kMasterFile);
  for (const std::string& path : {password_path, master_path}) {
    if (data::file_exists(path)) {
      io.err << "kelvtool init: " << path << " already exists; nothing was changed\n";
      return kExitData;
    }
  }
  const auto password = read_system_password(io);
  if (!password) return kExitData;
  // A new folder is its owner's only; the README says how to share one with a group.
  if (dir_missing) {
    auto folder = std::filesystem::path(dir).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // "a/b/"
    const auto parent = folder.parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }
  if (dir_missing && ::mkdir(dir.c_str(), 0700) != 0) {
    io.err << "kelvtool init: cannot create the folder " << dir << ": " << std::strerror(errno)
           << "\n";
    return kExitData;
  }

  // One change: a failure on the way leaves neither file. Exclusive creation: a file that
  // appeared meanwhile is still never overwritten. Both files are created 0600, the password
  // file since its layout keeps the system password as typed, the master file for the
  // personal passwords.
  data::Transaction change(dir);
  auto password_file = data::RecordFile::create_new(password_path, data::PasswordRecord::kSize);
  if (!password_file) {
    io.err << "kelvtool init: " << password_path << " already exists; nothing was changed\n";
    return kExitData;
  }
  auto master_file = data::RecordFile::create_new(master_path, data::MasterRecord::kSize);
  if (!master_file) {
    io.err << "kelvtool init: " << master_path << " already exists; nothing was changed\n";
    return kExitData;
  }

  const std::array<std::uint8_t, data::PasswordRecord::kSize> record0{};
  password_file->write(0, record0.data());
  data::PasswordRecord r;
  r.system_password = values::LStr<9>::from(*password);
  r.login_id = 0;
  r.require_passwords = values::LStr<1>::from("N");
  data::write_password_record(*password_file, r);
  password_file->close();
  master_file->close();
  change.commit();
  notes(io) << "kelvtool init: created " << password_path << " and " << master_path << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
