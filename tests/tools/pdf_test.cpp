// kelvtool pdf: page splitting in-process, the PDF read back with poppler's pdftotext and
// pdftoppm.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "render/pdf_pages.h"
#include "support/command_output.h"
#include "support/golden.h"
#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"

namespace kelv::tools {

using render::printed_pages;
using render::PrintedPage;
namespace {

using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;

using kelv::testing::output_of;

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Three sheets as a report prints them, each with its header and 80-column rule; the second
// has code page 437 letters and box lines.
struct ThreePages {
  std::vector<std::vector<std::string>> pages;  // the lines as UTF-8
  std::string stream;
  ThreePages() {
    const std::vector<std::pair<std::string, std::string>> special = {
        {"M\x81ller, Fran\x87oise  \x9b 12.50", "Müller, Françoise  ¢ 12.50"},
        {"\xc9\xcd\xcd\xcd\xbb  \xb0\xb1\xb2  \xe0\xe1\xe3", "╔═══╗  ░▒▓  αßπ"}};
    for (int p = 1; p <= 3; ++p) {
      if (p > 1) stream += "\f\r\n";
      std::vector<std::string> lines;
      const std::string header =
          "12/20/26                        KELVORAN PELTRANOVIX"
          "                    PAGE   " +
          std::to_string(p);
      const std::string rule(80, '-');
      lines.push_back(header);
      lines.push_back(rule);
      stream += header + "\r\n" + rule + "\r\n";
      for (int i = 1; i <= 20; ++i) {
        const std::string line = "  entry " + std::to_string(i) + " of sheet " + std::to_string(p);
        lines.push_back(line);
        stream += line + "\r\n";
      }
      if (p == 2) {
        for (const auto& [cp437, utf8] : special) {
          stream += cp437 + "\r\n";
          lines.push_back(utf8);
        }
      }
      pages.push_back(lines);
    }
    stream += "\f\r\n";
  }
};

// pdftotext -layout guesses the number of blanks in a short gap, so lines are compared with
// their runs of blanks taken as one.
std::string words(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::vector<std::string>> words(std::vector<std::vector<std::string>> pages) {
  for (auto& page : pages) {
    for (auto& line : page) line = words(line);
  }
  return pages;
}

// Non-blank lines of each page of pdftotext -layout output, trailing blanks cut.
std::vector<std::vector<std::string>> text_pages(const std::string& text) {
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  for (char c : text) {
    if (c == '\f') {
      pages.emplace_back();
    } else if (c == '\n') {
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) pages.back().push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

TEST(KelvtoolPdf, ThreeSheetsComeBackAsThreePagesOfTheirLines) {
  if (!have("pdftotext") || !have("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
  TempFolder dir;
  const ThreePages fixture;
  write_bytes(dir.file("kelvprn.txt"), bytes_of(fixture.stream));
  for (const char* sheet : {"--letter", "--a4"}) {
    SCOPED_TRACE(sheet);
    const std::string pdf = dir.file(std::string("out") + sheet + ".pdf");
    const Result r = run({"pdf", sheet, dir.file("kelvprn.txt"), pdf});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_THAT(r.err, HasSubstr("3 pages"));
    const auto pages = text_pages(output_of("pdftotext -layout '" + pdf + "' -"));
    EXPECT_EQ(words(pages), words(fixture.pages));
    // Wide gaps come back as they were: the header stands in its 80 columns.
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(pages[p][0], fixture.pages[p][0]);

    // Page 2 drawn at 20 dots per inch in grey: some pixels are ink.
    const std::string pgm = output_of("pdftoppm -gray -r 20 -f 2 -l 2 '" + pdf + "'");
    ASSERT_GT(pgm.size(), 20u);
    std::size_t at = 0;
    for (int fields = 0; fields < 4; ++fields) {  // P5, width, height, maximum
      while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
      while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    }
    ++at;
    std::size_t ink = 0;
    for (; at < pgm.size(); ++at) ink += static_cast<unsigned char>(pgm[at]) < 160;
    EXPECT_GT(ink, 20u) << "page 2 renders blank";
  }
  // The size of the sheet is the one asked for.
  EXPECT_THAT(output_of("pdfinfo '" + dir.file("out--a4.pdf") + "'"), HasSubstr("(A4)"));
  EXPECT_THAT(output_of("pdfinfo '" + dir.file("out--letter.pdf") + "'"), HasSubstr("(letter)"));
}

TEST(KelvtoolPdf, DefaultStreamAndStandardInput) {
  if (!have("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  TempFolder dir;
  const ThreePages fixture;
  write_bytes(dir.file("kelvprn.txt"), bytes_of(fixture.stream));
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const Result from_file = run({"pdf", "a.pdf"});
  const Result from_input = run({"pdf", "-", "b.pdf"}, "only line\r\n");
  std::filesystem::current_path(old);
  ASSERT_EQ(from_file.code, kExitOk) << from_file.err;
  ASSERT_EQ(from_input.code, kExitOk) << from_input.err;
  EXPECT_EQ(text_pages(output_of("pdftotext -layout '" + dir.file("a.pdf") + "' -")).size(), 3u);
  EXPECT_EQ(output_of("pdftotext -layout '" + dir.file("b.pdf") + "' -"), "only line\n\f");
}

// Every failure exits 1 with a line naming the file, and leaves neither OUT nor a temporary
// file behind; an OUT that was there stays as it was.
TEST(KelvtoolPdf, FailuresLeaveNoPdf) {
  TempFolder dir;
  write_bytes(dir.file("empty.txt"), {});
  write_bytes(dir.file("kelvprn.txt"), bytes_of("a line\r\n"));
  write_bytes(dir.file("old.pdf"), bytes_of("old"));
  std::filesystem::create_directory(dir.file("folder.pdf"));
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);  // as a spooler's pipe: nobody writes
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"pdf", dir.file("empty.txt"), dir.file("out.pdf")}, "empty.txt is empty"},
      {{"pdf", dir.file("missing.txt"), dir.file("out.pdf")},
       "cannot read " + dir.file("missing.txt") + ": No such file"},
      {{"pdf", dir.file("missing.txt"), dir.file("old.pdf")}, "cannot read"},
      {{"pdf", dir.path(), dir.file("out.pdf")}, "Is a directory"},
      {{"pdf", dir.file("pipe"), dir.file("out.pdf")}, "pipe is not a plain file"},
      {{"pdf", dir.file("kelvprn.txt"), dir.file("no/such/out.pdf")},
       "cannot write " + dir.file("no/such/out.pdf") + ": No such file"},
      {{"pdf", dir.file("kelvprn.txt"), dir.file("folder.pdf")},
       "cannot write " + dir.file("folder.pdf") + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, kExitData);
    EXPECT_THAT(r.err, HasSubstr("kelvtool pdf: "));
    EXPECT_THAT(r.err, HasSubstr(c.says));
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("empty.txt", "folder.pdf", "kelvprn.txt", "old.pdf", "pipe"));
  EXPECT_EQ(kelv::testing::read_bytes(dir.file("old.pdf")), bytes_of("old"));

  EXPECT_EQ(run({"pdf", "--a4", "--letter", "x.pdf"}).code, kExitUsage);
  EXPECT_EQ(run({"pdf", dir.file("kelvprn.txt"), dir.file("kelvprn.txt")}).code, kExitUsage);
  EXPECT_EQ(kelv::testing::read_bytes(dir.file("kelvprn.txt")), bytes_of("a line\r\n"));
  EXPECT_EQ(run({"pdf"}).code, kExitUsage);
}

// A member of a shared folder plants the stream's name as a link to a file only root may read:
// a link is followed only when the running user made it, and a PDF is no more readable than the
// stream it came from.
TEST(KelvtoolPdf, StreamLinksAndModes) {
  TempFolder dir;
  write_bytes(dir.file("secret"), bytes_of("only root reads this\r\n"));
  ASSERT_EQ(::chmod(dir.file("secret").c_str(), 0600), 0);
  struct Case {
    const char* what;
    mode_t stream_mode;  // of the file the stream is or leads to
    mode_t umask;
    bool link;
    uid_t link_owner;  // with link
    mode_t pdf_mode;   // 0: no PDF, refused
  };
  const uid_t me = ::geteuid();
  const std::vector<Case> cases = {
      {"a plain stream gives a new file's mode", 0666, 022, false, 0, 0644},
      {"the stream's mode narrows it", 0640, 022, false, 0, 0640},
      {"the umask narrows it", 0664, 077, false, 0, 0600},
      {"a stream only its owner reads", 0600, 0, false, 0, 0600},
      {"the user's own link is followed", 0640, 022, true, me, 0640},
      {"another user's link is refused", 0600, 022, true, 65534, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.link_owner != me && me != 0) {
      std::cout << "skipped without root (a link of another owner): " << c.what << '\n';
      continue;
    }
    const std::string target = c.link ? dir.file("secret") : dir.file("kelvprn.txt");
    if (!c.link) write_bytes(target, bytes_of("a line\r\n"));
    ASSERT_EQ(::chmod(target.c_str(), c.stream_mode), 0);
    if (c.link) {
      std::filesystem::remove(dir.file("kelvprn.txt"));
      std::filesystem::create_symlink(target, dir.file("kelvprn.txt"));
      ASSERT_EQ(::lchown(dir.file("kelvprn.txt").c_str(), c.link_owner, c.link_owner), 0);
    }
    std::filesystem::remove(dir.file("out.pdf"));
    const mode_t before = ::umask(c.umask);
    const Result r = run({"pdf", dir.file("kelvprn.txt"), dir.file("out.pdf")});
    ::umask(before);
    struct stat st {};
    if (c.pdf_mode == 0) {
      EXPECT_EQ(r.code, kExitData);
      EXPECT_THAT(r.err, HasSubstr("it is a link another user made"));
      EXPECT_NE(::stat(dir.file("out.pdf").c_str(), &st), 0);
      continue;
    }
    ASSERT_EQ(r.code, kExitOk) << r.err;
    ASSERT_EQ(::stat(dir.file("out.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.pdf_mode);
  }
}

// A link at OUT is replaced by the PDF, never written through.
TEST(KelvtoolPdf, LinkAtOutIsReplaced) {
  TempFolder dir;
  write_bytes(dir.file("kelvprn.txt"), bytes_of("a line\r\n"));
  write_bytes(dir.file("victim"), bytes_of("untouched"));
  std::filesystem::create_symlink(dir.file("victim"), dir.file("out.pdf"));
  const Result r = run({"pdf", dir.file("kelvprn.txt"), dir.file("out.pdf")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out.pdf")));
  EXPECT_EQ(kelv::testing::read_bytes(dir.file("victim")), bytes_of("untouched"));
}

// Another member of the folder swaps the temporary file for one of theirs while the PDF is
// written: theirs is never put in place as OUT, nor removed.
// The file is written without a name in the folder, so that no member can put another file in
// its place and a run killed half way leaves nothing behind; it is named and moved onto OUT
// only once it is whole.
TEST(WriteFileAtomically, NothingOfTheFileIsNamedInTheFolderUntilItIsWhole) {
  TempFolder dir;
  write_bytes(dir.file("planted"), bytes_of("theirs"));
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  std::string error;
  std::vector<std::string> while_written;
  const bool ok = render::write_file_atomically(
      dir.file("out.pdf"),
      [&](render::StreamTarget& target, std::string&) {
        while_written = names();
        return ::write(target.fd, "pdf", 3) == 3;
      },
      error);
  ASSERT_TRUE(ok) << error;
  EXPECT_THAT(while_written, ElementsAre("planted"));
  EXPECT_THAT(names(), ElementsAre("out.pdf", "planted"));
  EXPECT_EQ(kelv::testing::read_bytes(dir.file("out.pdf")), bytes_of("pdf"));
}

// kelvtool pdf killed while it writes (its input a pipe that is never closed) leaves no file.
TEST(KelvtoolPdf, KilledWhileWritingItLeavesNothing) {
  TempFolder dir;
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execl(kelv::testing::kKelvtoolBinary.c_str(), "kelvtool", "pdf", "-",
            dir.file("out.pdf").c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(input[0]);
  ASSERT_EQ(::write(input[1], "a line\r\n", 8), 8);
  // Until the program holds a file of the folder open: then it is writing.
  const auto writing = [&] {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      if (target.starts_with(dir.path() + "/")) return true;
    }
    return false;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!writing() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  ASSERT_TRUE(writing());
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(input[1]);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PrintedPages, SheetsAsAPrinterFillsThem) {
  const std::string eighty(80, 'x');
  std::string sixty_seven;
  for (int i = 1; i <= 67; ++i) sixty_seven += std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::string stream;
    std::vector<PrintedPage> pages;
  };
  const std::vector<Case> cases = {
      {"nothing", "", {}},
      {"no line end at the end", "a\r\nb", {{"a", "b"}}},
      {"blank lines keep their place", "a\r\n\r\n\r\nb\r\n", {{"a", "", "", "b"}}},
      {"a closing form feed starts no sheet", "a\r\n\f\r\n", {{"a"}}},
      {"the form feed line takes no line", "a\r\n\f\r\nb\r\n", {{"a"}, {"b"}}},
      {"two form feeds leave a blank sheet", "a\r\n\f\r\n\f\r\nb\r\n", {{"a"}, {}, {"b"}}},
      {"text after a form feed is on the new sheet", "a\fb\r\n", {{"a"}, {"b"}}},
      {"bare line feeds", "a\nb\n", {{"a", "b"}}},
      {"a carriage return overprints", "abc\rX y\r\n", {{"Xby"}}},
      {"a tab goes to the next eighth column", "a\tb\r\n", {{"a       b"}}},
      {"a line wider than 80 columns stays one line",
       eighty + "\r\n" + eighty + "yz\r\n",
       {{eighty, eighty + "yz"}}},
      {"only a line beyond the widest wraps",
       std::string(render::kMaxLineColumns, 'w') + "yz\r\n",
       {{std::string(render::kMaxLineColumns, 'w'), "yz"}}},
      {"trailing blanks are cut", "a   \r\n", {{"a"}}},
      {"code page 437", "\x81\x9b\xb3\xdb\x01\r\n", {{"ü¢│█☺"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printed_pages(c.stream), c.pages) << c.what;
  }
  const auto full = printed_pages(sixty_seven);
  ASSERT_EQ(full.size(), 2u) << "a sheet holds 66 lines";
  EXPECT_EQ(full[0].size(), 66u);
  EXPECT_THAT(full[1], ElementsAre("67"));
}

// A page header as every report prints it: date, the system's name, the page number, the title.
std::string header(int page, const std::string& title, const std::string& date = "12/20/26") {
  const std::string number = std::to_string(page);
  return date + std::string(24, ' ') + "KELVORAN PELTRANOVIX" + std::string(20, ' ') + "PAGE " +
         std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "\r\n" +
         std::string(31, ' ') + title + "\r\n";
}

// A full sheet of 66 lines whose line `wide` is 81 columns, as a note printed whole makes it.
std::string full_sheet(int page, int wide) {
  std::string sheet = header(page, "AEROBIC HISTORY DETAIL");
  for (int i = 3; i <= kelv::render::kPageLines; ++i) {
    sheet += i == wide ? "note " + std::string(75, 'n') + "E" : "line " + std::to_string(i);
    sheet += "\r\n";
  }
  return sheet + "\f\r\n";
}

std::string pdf_page_count(const std::string& pdf) {
  const std::string info = output_of("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  if (at == std::string::npos) return "";
  const std::size_t from = info.find_first_not_of(' ', at + 6);
  return info.substr(from, info.find('\n', from) - from);
}

// A full sheet with an 81-column line, and the 81-column header of page 1000, each stay one page
// with the whole line on it.
TEST(KelvtoolPdf, WideLinesAreSetNarrowerNotWrapped) {
  if (!have("pdftotext") || !have("pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  TempFolder dir;
  const std::string note = "note " + std::string(75, 'n') + "E";
  const std::string stream = full_sheet(998, 10) + full_sheet(999, 66) + full_sheet(1000, 0);
  write_bytes(dir.file("wide.txt"), bytes_of(stream));
  const Result r = run({"pdf", dir.file("wide.txt"), dir.file("wide.pdf")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(pdf_page_count(dir.file("wide.pdf")), "3");
  const auto pages = text_pages(output_of("pdftotext -layout '" + dir.file("wide.pdf") + "' -"));
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0][9], note);
  EXPECT_EQ(pages[1].back(), note);
  EXPECT_EQ(words(pages[2][0]), "12/20/26 KELVORAN PELTRANOVIX PAGE 1000");
  for (const auto& page : pages) EXPECT_EQ(page.size(), 66u);
}

// Four report runs as the reports print them, one stream: the detail report of two users of
// which one has nothing to list, the summary of two users, the fitness levels report whose
// levels number their pages from 1, and a second detail run of the same date.
std::string four_runs() {
  const std::string rule(80, '-');
  const std::string equals(80, '=');
  auto block = [&](const std::string& month, int id, const std::string& name) {
    std::string id_text = std::to_string(id);
    id_text.insert(0, 3 - id_text.size(), ' ');
    return equals + "\r\n" + month + "user  " + id_text + " " + std::string(20 - name.size(), ' ') +
           name + "       fit level 2    50.0   900.0\r\n" + equals + "\r\n";
  };
  auto totals = [&](int id, const std::string& name) {
    std::string id_text = std::to_string(id);
    id_text.insert(0, 3 - id_text.size(), ' ');
    return std::string(14, ' ') + "MARCH     TOTALS FOR user " + id_text + " " + name + "\r\n";
  };
  const std::string fitness_heading = "NAME                 PASSWORD       POINTS   CALORIES   ";
  std::string s;
  // Detail: user 7 over two pages (its block on the second), user 8 with the header alone,
  // user 17 on page 4.
  s += header(1, "AEROBIC HISTORY DETAIL") + "DATE\r\n" + rule + "\r\n910101  1 entry\r\n\f\r\n";
  s += header(2, "AEROBIC HISTORY DETAIL") + "DATE\r\n" + rule + "\r\n910201  1 entry\r\n" +
       block("January       ", 7, "M\x81LLER") + "\f\r\n";
  s += header(3, "AEROBIC HISTORY DETAIL") + "DATE\r\n" + rule + "\r\n\f\r\n";
  s += header(4, "AEROBIC HISTORY DETAIL") + "DATE\r\n" + rule + "\r\n910301  1 entry\r\n" +
       block("March         ", 17, "ANN LEE") + "\f\r\n";
  // Summary: two pages per user.
  for (int page = 1; page <= 4; ++page) {
    s += header(page, "AEROBIC HISTORY SUMMARY") + "DATE   CD EXERCISE\r\n" + rule + "\r\n\r\n" +
         totals(page <= 2 ? 1 : 2, page <= 2 ? "ALICE" : "BOB") + "\f\r\n";
  }
  // Fitness levels: POOR on pages 1 and 2, FAIR on page 1.
  for (const auto& [page, level] :
       std::vector<std::pair<int, std::string>>{{1, "POOR"}, {2, "POOR"}, {1, "FAIR"}}) {
    s += header(page, "AEROBIC FITNESS LEVELS", "03/15/91") + std::string(35, ' ') +
         "[MARCH    ]\r\n" + fitness_heading + level + "\r\n" + rule + "\r\n" + "MEMBER\r\n" +
         "\f\r\n";
  }
  s += header(1, "AEROBIC HISTORY DETAIL") + "DATE\r\n" + rule + "\r\n910101  1 entry\r\n" +
       block("January       ", 7, "M\x81LLER") + "\f\r\n";
  return s;
}

TEST(ReportOutline, RunsAndTheirUsersOrLevels) {
  using render::OutlineEntry;
  const render::Outline outline = render::report_outline(printed_pages(four_runs()));
  EXPECT_EQ(outline.title,
            "AEROBIC HISTORY DETAIL, AEROBIC HISTORY SUMMARY, AEROBIC FITNESS LEVELS");
  // Each entry as "page: text", its children indented.
  std::vector<std::string> shown;
  for (const OutlineEntry& run : outline.runs) {
    shown.push_back(std::to_string(run.page + 1) + ": " + run.text);
    for (const OutlineEntry& child : run.children) {
      shown.push_back("  " + std::to_string(child.page + 1) + ": " + child.text);
    }
  }
  EXPECT_THAT(shown, ElementsAre("1: AEROBIC HISTORY DETAIL, 12/20/26",   //
                                 "  1: USER ID 7 MüLLER",                 //
                                 "  4: USER ID 17 ANN LEE",               //
                                 "5: AEROBIC HISTORY SUMMARY, 12/20/26",  //
                                 "  5: USER ID 1 ALICE",                  //
                                 "  7: USER ID 2 BOB",                    //
                                 "9: AEROBIC FITNESS LEVELS, MARCH, 03/15/91",
                                 "  9: POOR",                             //
                                 "  11: FAIR",                            //
                                 "12: AEROBIC HISTORY DETAIL, 12/20/26",  //
                                 "  12: USER ID 7 MüLLER"));

  // A stream that is no report has no outline; the PDF is then named after the stream.
  const render::Outline none = render::report_outline(printed_pages("just text\r\n"));
  EXPECT_EQ(none.title, "");
  EXPECT_TRUE(none.runs.empty());
}

// The outline as a PDF reader finds it: qpdf's JSON lists each entry's title and page.
TEST(KelvtoolPdf, TitleAndOutlineReadBack) {
  if (!have("pdfinfo") || !have("qpdf")) GTEST_SKIP() << "poppler-utils or qpdf is not installed";
  TempFolder dir;
  std::string reports;
  for (const char* name : {"detail_year_all.txt", "summary_february_all.txt", "rankings_points.txt",
                           "award_report_aerobic_dance.txt"}) {
    std::ifstream in(kelv::testing::golden_path(name), std::ios::binary);
    reports.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  write_bytes(dir.file("reports.txt"), bytes_of(reports));
  write_bytes(dir.file("one.txt"), bytes_of(four_runs().substr(0, four_runs().find('\f'))));
  ASSERT_EQ(run({"pdf", dir.file("reports.txt"), dir.file("reports.pdf")}).code, kExitOk);
  ASSERT_EQ(run({"pdf", dir.file("one.txt"), dir.file("one.pdf")}).code, kExitOk);
  EXPECT_THAT(output_of("pdfinfo '" + dir.file("one.pdf") + "'"),
              HasSubstr("Title:           AEROBIC HISTORY DETAIL\n"));
  // Its objects, cross-reference table and streams are sound.
  EXPECT_THAT(output_of("qpdf --check '" + dir.file("reports.pdf") + "' 2>&1"),
              HasSubstr("No syntax or stream encoding errors found"));

  // Each entry is an object with its "title" and "destpageposfrom1" (its children's objects
  // between them); ordered by where the objects begin, they come in the outline's order.
  const std::string json =
      output_of("qpdf --json --json-key=outlines '" + dir.file("reports.pdf") + "'");
  std::vector<std::pair<std::size_t, std::string>> found;
  for (std::size_t at = json.find("\"title\": \""); at != std::string::npos;
       at = json.find("\"title\": \"", at + 1)) {
    std::size_t open = at;
    for (int depth = 0; open-- > 0;) {
      if (json[open] == '}') ++depth;
      if (json[open] == '{' && depth-- == 0) break;
    }
    const std::size_t from = at + 10;
    const std::string title = json.substr(from, json.find('"', from) - from);
    const std::size_t page_at = json.find("\"destpageposfrom1\": ", open) + 20;
    const std::string page = json.substr(page_at, json.find_first_of(",\n", page_at) - page_at);
    found.emplace_back(open, page + ": " + title);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> entries;
  for (const auto& entry : found) entries.push_back(entry.second);
  EXPECT_THAT(
      entries,
      ElementsAre("1: AEROBIC HISTORY DETAIL, 12/31/91", "1: USER ID 1 ALICE ANDERSON",
                  "4: USER ID 4 CAROLINE CHEN-WILLIS", "5: AEROBIC HISTORY SUMMARY, 01/03/92",
                  "5: USER ID 1 ALICE ANDERSON", "7: USER ID 3",
                  "9: USER ID 4 CAROLINE CHEN-WILLIS", "11: AEROBIC RANKINGS, MARCH, 03/15/91",
                  "13: PRESIDENTIAL SPORTS AWARDS, 05/06/91", "13: ANNA BELLWEATHER",
                  "16: CLEO DRUMMOND", "18: DEXTER ELLISON"));
}

}  // namespace
}  // namespace kelv::tools
