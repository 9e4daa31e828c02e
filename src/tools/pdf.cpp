// kelvtool pdf: renders the printer stream into a PDF through cairo.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    "--letter (the default) or --a4 chooses the sheet. OUT.pdf appears only when it is whole.\n";

const ArgSpec kSpec{"pdf", kUsage, {}, {"--a4", "--letter"}, 2};

// Fills bytes with the whole stream, or returns false with the reason in error, which run_pdf
// prints. An empty stream is no failure here; run_pdf decides by the pages that come out of it.
bool read_stream(const std::string& name, std::istream& standard_input, std::string& bytes,
                 std::string& error) {
  if (name == "-") {
    bytes.assign(std::istreambuf_iterator<char>(standard_input), std::istreambuf_iterator<char>());
    if (standard_input.bad()) {
      error = "cannot read standard input";
      return false;
    }
    return true;
  }
  // A stream that leads to a printer or a spooler's pipe would be read from for ever.
  std::error_code ec;
  // This follows symbolic links, so a link is judged by what it leads to. With ec it does not
  // throw: a missing file comes back as a status of not found.
  const auto status = std::filesystem::status(name, ec);
  if (std::filesystem::is_directory(status)) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return false;
  }
  // The exists test lets a missing name through to the open below, where errno gives the reason.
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
  // An empty file sets failbit on all, not badbit on in, so the check below still passes and bytes
  // ends up empty.
  all << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + name;
    return false;
  }
  bytes = std::move(all).str();
  return true;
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
  // With two names the first is the stream and the last the output; a single name is the output.
  // So "pdf a.prn b.pdf" reads a.prn, while "pdf b.pdf" reads kelvprn.txt.
  const std::string stream_name =
      parsed->positional.size() == 2 ? parsed->positional[0] : "kelvprn.txt";
  const std::string out = parsed->positional.back();
  const render::Sheet sheet = parsed->flag("--a4") ? render::kA4 : render::kLetter;
  // "kelvtool pdf kelvprn.txt" names the output only: it must not replace the stream.
  std::error_code same_error;
  // Compares the files themselves, not the spelling of their paths, so a link to the stream is
  // caught too. When the output does not exist yet, the call gives false and the command goes on.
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
  // Reached only once the stream has been read and has given pages, so an earlier failure leaves
  // an existing output as it was. The lambda draws into the target it is handed and passes on its
  // reason through failure.
  const bool written = render::write_file_atomically(
      out,
      [&](render::StreamTarget& target, std::string& failure) {
        return render::render_pdf(pages, sheet, shown_name, target, failure);
      },
      error);
  if (!written) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  io.out << "kelvtool pdf: wrote " << pages.size() << (pages.size() == 1 ? " page" : " pages")
         << " to " << out << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
