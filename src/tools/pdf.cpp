// kelvtool pdf: renders the printer stream into a PDF through cairo.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>

#include "render/pdf_pages.h"
#include "tools/args.h"
#include "tools/kelvtool.h"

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
    "- as OUT.pdf writes the PDF to standard output.\n";

const ArgSpec kSpec{"pdf", kUsage, {}, {"--a4", "--letter"}, 2};

bool read_stream(const std::string& name, std::istream& standard_input, std::string& bytes,
                 std::string& error) {
  if (name == "-") {
    bytes.assign(std::istreambuf_iterator<char>(standard_input), std::istreambuf_iterator<char>());
    if (standard_input.bad()) {
      error = std::string("cannot read standard input: ") + std::strerror(errno != 0 ? errno : EIO);
      return false;
    }
    return true;
  }
  // A stream that leads to a printer or a spooler's pipe would be read from for ever.
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  if (std::filesystem::is_directory(status)) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return false;
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = name + " is not a plain file (it leads to a device or a pipe)";
    return false;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  bytes = std::move(all).str();
  return true;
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
  // "kelvtool pdf kelvprn.txt" names the output only: it must not replace the stream.
  std::error_code same_error;
  if (stream_name != "-" && std::filesystem::equivalent(stream_name, out, same_error)) {
    return usage_error(kSpec, io, out + " is the printer stream itself; name the PDF to write");
  }

  std::string error;
  std::string bytes;
  if (!read_stream(stream_name, io.in, bytes, error)) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  const std::string shown_name = stream_name == "-" ? "standard input" : stream_name;
  const std::vector<render::PrintedPage> pages = render::printed_pages(bytes);
  if (pages.empty()) {
    io.err << "kelvtool pdf: " << shown_name << " is empty: nothing was printed\n";
    return kExitData;
  }
  const auto draw = [&](render::StreamTarget& target, std::string& failure) {
    return render::render_pdf(pages, sheet, shown_name, target, failure);
  };
  const bool written = out == "-" ? write_to_output(draw, io, error)
                                  : render::write_file_atomically(out, draw, error);
  if (!written) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  // A PDF that did not reach standard output was not written: main says why.
  if (out == "-" && !io.out.flush()) return kExitData;
  notes(io) << "kelvtool pdf: wrote " << pages.size() << (pages.size() == 1 ? " page" : " pages")
            << " to " << (out == "-" ? "standard output" : out) << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
