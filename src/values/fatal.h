// The run-time error stop of the file layer: restore the terminal, print one line naming the
// file and the failure, exit with the error number.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kelv::values {

// Exit codes beside the operating system's error numbers.
constexpr int kReadPastEnd = 100;  // a read past the end, or a short read
constexpr int kShortWrite = 101;
constexpr int kSymlinkRefused = 102;  // a data file that is a link, a pipe or a device
constexpr int kBadJournal = 103;      // a journal that is not played back (see its line)
constexpr int kUnknownError = 255;    // no error number, or one that does not fit an exit code

// The console registers how to restore the terminal; data never knows about the screen.
using RestoreHook = void (*)();
void set_restore_hook(RestoreHook hook);

// Runs the registered hook once (if any). Also used by signal and normal exit paths.
void run_restore_hook();

// For a tool that promises its own exit codes: the error stop names `program` (a literal) in
// its line and exits with `exit_code`; the error number still shows in the line.
void set_error_stop_exit(const char* program, int exit_code);

// Runs after the error line and before the exit: the journal rolls back the change in progress.
using FailureHook = void (*)();
void set_failure_hook(FailureHook hook);

// One more line the error stop prints after its own (a literal, or nullptr for none): what the
// user can do about the failure expected next.
void set_error_stop_hint(const char* line);

// The program the error stop names ("kelv" unless set_error_stop_exit said otherwise).
const char* error_stop_program();

// An error number of the file layer in words (strerror, or what this layer's own numbers mean).
std::string error_text(int error_number);

// A failure the caller can go on after (a login whose record a full disk refuses): while a
// FileFailureTrap lives, the error stop throws FileFailure, its line as what(), instead of
// ending the program, and a change in progress is rolled back as the exception leaves it. A
// failure met while an exception is already on its way (a roll-back that fails) is still the
// error stop.
struct FileFailure : std::runtime_error {
  FileFailure(const std::string& line, int error) : std::runtime_error(line), error_number(error) {}
  int error_number;
};
class FileFailureTrap {
 public:
  FileFailureTrap();
  ~FileFailureTrap();
  FileFailureTrap(const FileFailureTrap&) = delete;
  FileFailureTrap& operator=(const FileFailureTrap&) = delete;
};

// what: "open", "read", "write", "seek", "erase", "rename", ...
[[noreturn]] void fatal_file_error(std::string_view file, std::string_view what, int error_number);

// The same stop with a line of its own after the program's name.
[[noreturn]] void fatal_stop(std::string_view line, int error_number);

}  // namespace kelv::values
