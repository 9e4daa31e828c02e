// The printer stream. The real printer is the file kelvprn.txt in the current folder, appended
// to; a user with a printer makes that name a link to the device or a named pipe to a spooler
// (a link of one's own may lead anywhere).
#pragma once

#include <fcntl.h>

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
  // After ready() said no: why, in a line for the screen, when the printer knows.
  virtual std::string why_not_ready() const { return {}; }
};

class FilePrinter : public Printer {
 public:
  // The mode a new stream is created with comes from `new_mode` of its folder (0600 without
  // one): the folder's rule for new files lives with the folder's files, not in the toolkit.
  using NewFileMode = unsigned (*)(std::string_view dir);

  // Called right before and right after every opening of the stream (`after` also when the
  // opening failed): a program that runs with a group the stream must not be opened with sets
  // it aside in `before` and takes it back in `after`. Either may be empty.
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

  // Opens the destination for appending when it is not open yet; a folder of that name, or a
  // device or pipe that refuses, is not ready. A link is followed only to a character device
  // or a pipe (a printer, a spooler), or when it is the running user's own: one that another
  // member of a shared folder planted could lead to a file someone's shell reads.
  bool ready() override;
  std::string why_not_ready() const override { return why_; }
  // A failed write is the run-time error stop (values::fatal_file_error).
  void write(std::string_view bytes) override;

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

  // The output split at CR LF (a trailing piece without CR LF is returned as the last line).
  std::vector<std::string> lines() const;

  bool is_ready = true;
  std::string output;
};

}  // namespace kelv::ui
