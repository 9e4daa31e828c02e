// kelvtool pdf: the printer stream into a PDF, a sheet drawn and written as it is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <vector>

#include "render/pdf_pages.h"
#include "tools/args.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"

namespace kelv::tools {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool pdf [--a4|--letter] [PRN] OUT.pdf\n"
    "\n"
    "Writes the printer stream PRN (default: kelvprn.txt in the current folder; - for standard\n"
    "input) as a PDF, one page per printed sheet: 80 columns and 66 lines to a page in a\n"
    "monospace font that fills the width of the sheet (narrower where a line is longer), code\n"
    "page 437 shown as its glyphs, with the report titles as its title and an outline of the\n"
    "report runs and their users.\n"
    "--letter (the default) or --a4 chooses the sheet. OUT.pdf appears only when it is whole;\n"
    "- as OUT.pdf writes the PDF to standard output. PRN is read through a link only when the\n"
    "link is yours, and the PDF is no more readable than PRN.\n";

const ArgSpec kSpec{"pdf", kUsage, {}, {"--a4", "--letter"}, 2};

constexpr int kMostLinks = 8;

// The printer stream, opened once. A link is followed only when it is the running user's own:
// in a folder others can write, a member could plant one that leads to a file only root may
// read, and the PDF would hand it over. Every check is made on what was opened.
struct OpenedStream {
  int fd = -1;
  struct stat status {};
};

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool open_stream(const std::string& name, OpenedStream& opened, std::string& error) {
  std::string path = name;
  for (int links = 0;; ++links) {
    // O_NONBLOCK: a pipe nobody writes to must not hold the command (it is refused below), and
    // a terminal opened here never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      opened.fd = fd;
      break;
    }
    if (errno != ELOOP) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    // The link itself, held, so that its owner and its target are those of the same link.
    const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat link_status {};
    std::string target(4096, '\0');
    ssize_t length = -1;
    if (link >= 0 && ::fstat(link, &link_status) == 0 && S_ISLNK(link_status.st_mode) &&
        link_status.st_uid == ::geteuid()) {
      length = ::readlinkat(link, "", target.data(), target.size());
    }
    if (link >= 0) ::close(link);
    if (link < 0 || !S_ISLNK(link_status.st_mode)) {
      error = "cannot read " + name + ": " + std::strerror(link < 0 ? errno : ELOOP);
      return false;
    }
    if (link_status.st_uid != ::geteuid()) {
      error = "cannot read " + name + ": it is a link another user made";
      return false;
    }
    if (length <= 0 || length == static_cast<ssize_t>(target.size()) || links == kMostLinks) {
      error = "cannot read " + name + ": " + std::strerror(ELOOP);
      return false;
    }
    target.resize(static_cast<std::size_t>(length));
    const std::filesystem::path from(path);
    path = target.front() == '/' || !from.has_parent_path()
               ? target
               : (from.parent_path() / target).string();
  }
  if (::fstat(opened.fd, &opened.status) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
  } else if (S_ISDIR(opened.status.st_mode)) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
  } else if (!S_ISREG(opened.status.st_mode)) {
    // A stream that leads to a printer or a spooler's pipe would be read from for ever.
    error = name + " is not a plain file (it leads to a device or a pipe)";
  } else {
    const int flags = ::fcntl(opened.fd, F_GETFL);
    if (flags >= 0 && ::fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return true;
    error = "cannot read " + name + ": " + std::strerror(errno);
  }
  ::close(opened.fd);
  opened.fd = -1;
  return false;
}

// Standard output gets the PDF only when it is whole: it is made in an unnamed temporary file
// first.
bool write_to_output(const std::function<bool(render::StreamTarget&, std::string&)>& draw,
                     ToolIo& io, std::string& error) {
  std::error_code ec;
  std::string path = (std::filesystem::temp_directory_path(ec) / "kelv-pdf-XXXXXX").string();
  const int fd = ec ? -1 : ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot make a temporary file (in TMPDIR, else /tmp)";
    return false;
  }
  ::unlink(path.c_str());
  render::StreamTarget target{fd, 0};
  bool ok = draw(target, error);
  if (ok && target.error != 0) {
    error = std::string("cannot write a temporary file: ") + std::strerror(target.error);
    ok = false;
  }
  if (ok && ::lseek(fd, 0, SEEK_SET) != 0) {
    error = std::string("cannot read a temporary file: ") + std::strerror(errno);
    ok = false;
  }
  if (ok) {
    char block[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0) io.out.write(block, n);
    if (n < 0) {
      error = std::string("cannot read a temporary file: ") + std::strerror(errno);
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int run_pdf(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->flag("--a4") && parsed->flag("--letter")) {
    return usage_error(kSpec, io, "--a4 and --letter exclude each other");
  }
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say which PDF file to write");
  const std::string stream_name =
      parsed->positional.size() == 2 ? parsed->positional[0] : "kelvprn.txt";
  const std::string out = parsed->positional.back();
  const render::Sheet sheet = parsed->flag("--a4") ? render::kA4 : render::kLetter;

  OpenedStream input;
  std::string error;
  if (stream_name == "-") {
    input.fd = STDIN_FILENO;
    // Standard input redirected from a file passes its mode on, as a named one does.
    if (::fstat(input.fd, &input.status) != 0 || !S_ISREG(input.status.st_mode)) {
      input.status.st_mode = S_IFIFO | 0777;
    }
  } else if (!open_stream(stream_name, input, error)) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  const FileCloser closer{stream_name == "-" ? -1 : input.fd};
  // "kelvtool pdf kelvprn.txt" names the output only: it must not replace the stream.
  struct stat out_status {};
  if (stream_name != "-" && ::stat(out.c_str(), &out_status) == 0 &&
      out_status.st_dev == input.status.st_dev && out_status.st_ino == input.status.st_ino) {
    return usage_error(kSpec, io, out + " is the printer stream itself; name the PDF to write");
  }

  const std::string shown_name = stream_name == "-" ? "standard input" : stream_name;
  const bool from_file = S_ISREG(input.status.st_mode);
  Progress progress(io, "kelvtool pdf");
  int pages = 0;
  const auto draw = [&](render::StreamTarget& target, std::string& failure) {
    render::PdfStream pdf(sheet, target);
    if (!pdf.start(failure)) return false;
    std::vector<char> block(256 * 1024);
    std::uint64_t done = 0;
    for (;;) {
      ssize_t n = 0;
      if (stream_name == "-") {
        io.in.read(block.data(), static_cast<std::streamsize>(block.size()));
        n = io.in.bad() ? -1 : io.in.gcount();
        if (n < 0) errno = errno != 0 ? errno : EIO;
      } else {
        n = ::read(input.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
      }
      if (n < 0) {
        failure = "cannot read " + shown_name + ": " + std::strerror(errno);
        return false;
      }
      if (n == 0) break;
      pdf.feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
      done += static_cast<std::uint64_t>(n);
      if (from_file) {
        progress.bytes(done, static_cast<std::uint64_t>(input.status.st_size),
                       std::filesystem::path(stream_name).filename().string(),
                       "page " + std::to_string(pdf.pages()));
      }
    }
    if (!pdf.finish(shown_name, failure)) {
      if (pdf.pages() == 0) failure = shown_name + " is empty: nothing was printed";
      return false;
    }
    pages = pdf.pages();
    return true;
  };
  const bool written =
      out == "-" ? write_to_output(draw, io, error)
                 : render::write_file_atomically(out, draw, error, input.status.st_mode & 0777);
  progress.done();
  if (!written) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  // A PDF that did not reach standard output was not written: main says why.
  if (out == "-" && !io.out.flush()) return kExitData;
  notes(io) << "kelvtool pdf: wrote " << pages << (pages == 1 ? " page" : " pages") << " to "
            << (out == "-" ? "standard output" : out) << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
