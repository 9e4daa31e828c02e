/*
 * Ends the program on a file failure, or throws FileFailure instead while a trap is in force. Both
 * stops keep one order: try the trap, restore the terminal, print to stderr, run the failure hook,
 * exit. The hooks, the program name and the exit code are process-wide atomics set beforehand, and
 * each hook is taken out before it runs, so a failure inside it cannot start it again.
 */
#include "values/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "values/terminal_safe.h"

namespace kelv::values {

namespace {
std::atomic<RestoreHook> g_hook{nullptr};
std::atomic<const char*> g_program{"kelv"};
std::atomic<int> g_exit_code{0};  // 0: the error number
std::atomic<FailureHook> g_failure_hook{nullptr};
std::atomic<const char*> g_hint{nullptr};
// A count and not a flag, so that traps can nest: leaving the inner one keeps the outer in force.
std::atomic<int> g_traps{0};

// Inside a trap, and not while an exception unwinds: then the caller gets the failure.
void throw_if_trapped(const std::string& line, int error_number) {
  // An exception that leaves a destructor during unwinding would end in std::terminate, so in that
  // state the ordinary stop goes on.
  if (g_traps.load() > 0 && std::uncaught_exceptions() == 0) throw FileFailure(line, error_number);
}

std::string describe(int error_number) {
  // The layer's own numbers are tested before strerror, which may have other words for the same
  // values.
  if (error_number == kReadPastEnd) return "read past end of file";
  if (error_number == kShortWrite) return "short write";
  if (error_number == kSymlinkRefused) {
    return "it is a symbolic link, a hard link, a pipe or a device; data files must be plain "
           "files of the folder";
  }
  if (error_number == kBadJournal) return "the journal is not played back";
  if (error_number == kUnknownError) return "unknown error";
  return std::strerror(error_number);
}

// The exit status keeps only 8 bits: 0 (or 256) would report a failure as success.
int exit_code(int error_number) {
  if (error_number <= 0 || error_number > 255) return kUnknownError;
  return error_number;
}
}  // namespace

std::string error_text(int error_number) {
  return describe(error_number);
}

void set_restore_hook(RestoreHook hook) {
  g_hook.store(hook);
}

void run_restore_hook() {
  if (RestoreHook hook = g_hook.exchange(nullptr)) hook();
}

void set_failure_hook(FailureHook hook) {
  g_failure_hook.store(hook);
}

const char* error_stop_program() {
  return g_program.load();
}

void set_error_stop_hint(const char* line) {
  // Only the pointer is kept, so the text must live until the stop prints it.
  g_hint.store(line);
}

void set_error_stop_exit(const char* program, int code) {
  g_program.store(program);
  g_exit_code.store(code);
}

FileFailureTrap::FileFailureTrap() {
  ++g_traps;
}

FileFailureTrap::~FileFailureTrap() {
  --g_traps;
}

void fatal_file_error(std::string_view file, std::string_view what, int error_number) {
  // Comes before the restore hook, so a caught failure leaves the terminal and both hooks
  // untouched. The exception carries the number as given, while its text describes the one
  // exit_code maps it to.
  throw_if_trapped(std::string(file) + ": " + std::string(what) +
                       " failed: " + describe(exit_code(error_number)),
                   error_number);
  run_restore_hook();
  error_number = exit_code(error_number);
  const std::string shown = terminal_safe(file);
  // `what` is a view that need not end in a null character, so its length is passed along.
  std::fprintf(stderr, "%s: %s: %.*s failed: %s (error %d)\n", g_program.load(), shown.c_str(),
               static_cast<int>(what.size()), what.data(), describe(error_number).c_str(),
               error_number);
  if (const char* hint = g_hint.load()) std::fprintf(stderr, "%s\n", hint);
  std::fflush(stderr);
  // The message is already flushed, so it is out even if the hook itself fails.
  if (FailureHook hook = g_failure_hook.exchange(nullptr)) hook();
  const int code = g_exit_code.load();
  // A code of 0 means that no tool set its own; the error number is by now within 1..255.
  std::exit(code != 0 ? code : error_number);
}

void fatal_stop(std::string_view line, int error_number) {
  // The exception gets the line as given; terminal_safe is applied only to the printed one.
  throw_if_trapped(std::string(line), error_number);
  run_restore_hook();
  error_number = exit_code(error_number);
  std::fprintf(stderr, "%s: %s\n", g_program.load(), terminal_safe(line).c_str());
  std::fflush(stderr);
  if (FailureHook hook = g_failure_hook.exchange(nullptr)) hook();
  const int code = g_exit_code.load();
  std::exit(code != 0 ? code : error_number);
}

}  // namespace kelv::values
