// The printer stream. The real printer is the file kelvprn.txt in the current folder, appended
// to; a user with a printer makes that name a link to the printer device or to a named pipe of
// their own that a spooler reads.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::ui {

class Printer {
 public:
  virtual ~Printer() = default;
  // True when output can be accepted now.
  virtual bool ready() = 0;
  // Raw bytes; line ends are the caller's (see print_line in toolkit.h).
  virtual void write(std::string_view bytes) = 0;
  // One whole print. False when the printer had no room for all of it: then nothing of it is
  // kept and why_not_ready() says so.
  virtual bool write_whole(std::string_view bytes) {
    write(bytes);
    return true;
  }
  // After ready() or write_whole() said no: why, in a line for the screen, when it is known.
  virtual std::string why_not_ready() const { return {}; }
};

// The character devices that are printers: the parallel ports (major 6) and the USB printer
// class (major 180, minors 0-15). A terminal, or any other device, is none.
bool is_printer_device(dev_t rdev);

class FilePrinter : public Printer {
 public:
  // The mode a new stream is created with comes from `new_mode` of its folder (0600 without
  // one): the folder's rule for new files lives with the folder's files, not in the toolkit.
  // The folder is named as the path leads to it, or through /proc/self/fd for a descriptor.
  using NewFileMode = unsigned (*)(std::string_view dir);

  // Called right before and right after every opening of the stream (`after` also when the
  // opening failed), on the same thread: a program that runs with a group the stream must not
  // be opened with sets it aside in `before` and takes it back in `after`. Either may be empty.
  struct OpenHooks {
    std::function<void()> before;
    std::function<void()> after;
  };

  // `path` is opened relative to `dir_fd`, a folder descriptor that must outlive the printer
  // (AT_FDCWD: the current folder).
  explicit FilePrinter(std::string path = "kelvprn.txt", NewFileMode new_mode = nullptr,
                       int dir_fd = AT_FDCWD, OpenHooks hooks = {});
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  // Opens the destination for appending when it is not open yet, once and without following a
  // link, and checks what it opened: a plain file (not a second name of another user's file),
  // a named pipe or a printer device. A link is followed only when it is the running user's
  // own and leads straight (no second link) to a printer device or to a named pipe of that
  // user; a link another member of a shared folder planted could lead to a file someone's
  // shell reads, or to a terminal.
  // A folder of that name, or a device or pipe that refuses, is not ready.
  bool ready() override;
  std::string why_not_ready() const override { return why_; }
  // A failed write is the run-time error stop (values::fatal_file_error).
  void write(std::string_view bytes) override;
  // As write, but a stream that runs out of room (a full disk, a quota, a file size limit) is
  // cut back to where this print began and the print is refused instead.
  bool write_whole(std::string_view bytes) override;

 private:
  std::string path_;
  NewFileMode new_mode_ = nullptr;
  int dir_fd_ = AT_FDCWD;
  OpenHooks hooks_;
  int fd_ = -1;
  std::string why_;
};

class MemoryPrinter : public Printer {
 public:
  bool ready() override { return is_ready; }
  void write(std::string_view bytes) override { output.append(bytes); }
  // A print that would take output past `room` bytes is refused whole.
  bool write_whole(std::string_view bytes) override;
  std::string why_not_ready() const override { return why; }

  // The output split at CR LF (a trailing piece without CR LF is returned as the last line).
  std::vector<std::string> lines() const;

  bool is_ready = true;
  std::size_t room = std::string::npos;
  std::string why;  // what why_not_ready() says
  std::string output;
};

}  // namespace kelv::ui
