// The activity decoders on files as real devices and services write them, and on files made to
// exhaust them: each such file is refused with its reason in bounded memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/activity.h"
#include "formats/fit.h"
#include "formats/gpx.h"
#include "formats/gzip.h"
#include "formats/tcx.h"
#include "support/byte_sources.h"
#include "support/fit_writer.h"

namespace kelv::formats {
namespace {

using kelv::testing::BytesSource;
using kelv::testing::FitWriter;
using kelv::testing::kEnum;
using kelv::testing::kUint32;
using kelv::testing::RepeatSource;
using ::testing::HasSubstr;

// Runs the GPX, TCX and FIT decoders on small documents built in memory, then on streams far
// larger than their limits, and checks the activities or the DecodeError that come back. The small
// inputs come from track and fit and are read in the test process. The oversized ones go through
// in_child, which forks, so that each case has its own memory peak, and sends that figure and the
// reason back over a pipe. The last test checks which paths open_file_bytes refuses.
std::string track(const std::string& type, const std::string& time) {
  return "<gpx><trk><type>" + type + "</type><trkseg><trkpt lat=\"1\" lon=\"1\"><time>" + time +
         "</time></trkpt><trkpt lat=\"1.01\" lon=\"1\"><time>2026-03-01T11:00:00Z</time></trkpt>"
         "</trkseg></trk></gpx>";
}

TEST(TolerantXml, DeclarationsAndBlanksThatRealFilesCarry) {
  const struct {
    // The raw bytes are in the declared encoding, so the right table matters: 0xA4 is the euro
    // sign in ISO-8859-15 but the currency sign in ISO-8859-1, and windows-1252 has the euro at
    // 0x80.
    std::string bytes;
    std::string sport;  // as UTF-8
  } kCases[] = {
      // Ten spaces and a line end before the declaration.
      {"          \r\n<?xml version=\"1.0\"?>" + track("Run", "2026-03-01T10:00:00Z"), "Run"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>" +
           track("Caf\xe9 \x80 \x93", "2026-03-01T10:00:00Z"),
       "Caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9c"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + track("Caf\xe9", "2026-03-01T10:00:00Z"),
       "Caf\xc3\xa9"},
      {"<?xml version=\"1.0\" encoding=\"latin1\"?>" + track("\xe9", "2026-03-01T10:00:00Z"),
       "\xc3\xa9"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>" + track("\xa4", "2026-03-01T10:00:00Z"),
       "\xe2\x82\xac"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sport);
    BytesSource in(c.bytes);
    const std::vector<Activity> a = read_gpx(in);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].sport, c.sport);
  }
  // An encoding the reader does not know is refused, even though this document holds nothing but
  // ASCII.
  BytesSource unknown("<?xml version=\"1.0\" encoding=\"EBCDIC-XYZ\"?><gpx/>");
  EXPECT_THROW(read_gpx(unknown), DecodeError);
}

TEST(TolerantXml, AnOffsetInTheTimeIsWhereTheActivityHappened) {
  BytesSource gpx(track("Run", "2026-03-01T12:00:00+0200"));
  const std::vector<Activity> g = read_gpx(gpx);
  ASSERT_EQ(g.size(), 1u);
  // 12:00 at +0200 is 10:00 UTC: the offset's 7200 seconds are taken off the start and kept beside
  // it in utc_offset.
  EXPECT_EQ(g[0].start, 1772359200.0);
  EXPECT_EQ(g[0].utc_offset, 7200);
  // The Id alone dates this activity, as it has no laps, and its zone letter is a lower-case z.
  BytesSource tcx(
      "<TrainingCenterDatabase><Activities><Activity Sport=\"Running\"><Id>2026-03-01T10:00:00z"
      "</Id></Activity></Activities></TrainingCenterDatabase>");
  const std::vector<Activity> t = read_tcx(tcx);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].start, 1772359200.0);
  EXPECT_EQ(t[0].utc_offset, std::nullopt);  // Z: the machine's zone dates it
}

// 2026-03-01 10:00:00 UTC in FIT's seconds.
constexpr std::uint32_t kStart = 1772359200u - 631065600u;

// A session (start, timer ms, with or without its sport), then an activity message with
// its timestamp and local_timestamp when given; a sport message names running.
std::vector<std::uint8_t> fit(std::uint32_t start, bool session_sport,
                              std::optional<std::uint32_t> local) {
  FitWriter w;
  w.define(0, 12, {{0, 1, kEnum}, {1, 1, kEnum}}, false);
  // Sport 1 is running, while the session below says 2, cycling, so the decoded sport shows which
  // message it was taken from.
  w.message(0, {{1, 1}, {0, 1}});
  if (session_sport) {
    w.define(1, 18, {{2, 4, kUint32}, {8, 4, kUint32}, {5, 1, kEnum}}, false);
    w.message(1, {{start, 4}, {1800000, 4}, {2, 1}});
  } else {
    w.define(1, 18, {{2, 4, kUint32}, {8, 4, kUint32}}, false);
    w.message(1, {{start, 4}, {1800000, 4}});
  }
  if (local) {
    w.define(2, 34, {{253, 4, kUint32}, {5, 4, kUint32}}, false);
    // The activity message is stamped 1800 seconds after the start, when the session's 1800000 ms
    // timer has run out.
    w.message(2, {{start + 1800, 4}, {*local, 4}});
  }
  return w.file();
}

TEST(FitDates, TheLocalTimestampGivesTheZoneOrTheDateItself) {
  {
    // Recorded in Tokyo: local_timestamp nine hours ahead (and a second apart, as devices do).
    BytesSource in(fit(kStart, true, kStart + 1800 + 9 * 3600 + 1));
    const std::vector<Activity> a = read_fit(in);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].start, 1772359200.0);
    // The two timestamps differ by 32401 seconds; the odd second must be rounded away to leave
    // 32400, nine hours.
    EXPECT_EQ(a[0].utc_offset, 9 * 3600);
    EXPECT_EQ(a[0].sport, "cycling");
  }
  {
    // Times from the device's start: only the local_timestamp dates it.
    BytesSource in(fit(5000, true, kStart + 1800));
    const std::vector<Activity> a = read_fit(in);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].start, std::nullopt);
    // The message is stamped 6800, 1800 seconds after the start at 5000. Taking those 1800 off the
    // local timestamp gives the local start, while the UTC start stays unset.
    EXPECT_EQ(a[0].local_start, 1772359200.0);
  }
  {
    BytesSource in(fit(5000, true, std::nullopt));
    try {
      read_fit(in);
      ADD_FAILURE() << "a device-relative time was taken for a date";
    } catch (const DecodeError& e) {
      EXPECT_THAT(e.what(), HasSubstr("count from the device's start"));
    }
  }
  {
    // No sport in the session: the sport message names it.
    BytesSource in(fit(kStart, false, std::nullopt));
    const std::vector<Activity> a = read_fit(in);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].sport, "running");
    EXPECT_EQ(a[0].utc_offset, std::nullopt);
  }
}

// ---- files made to exhaust the decoders --------------------------------------------------------

long resident_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The field name must open the line; stol then skips the blanks before the number and stops at
    // the unit after it.
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

struct Outcome {
  std::string reason;  // what the decoder threw; empty when it did not
  long grown_kb = 0;   // the peak resident size above the start
};

// Runs `decode` in a child process, so that its peak memory is its own.
Outcome in_child(const std::function<void()>& decode) {
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe failed", 0};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    {
      // The temporary stream closes at the end of this statement, so the reset reaches the kernel
      // before the baseline is read below.
      std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    }
    const long before = resident_kb("VmRSS:");
    // None of the expected reasons occurs in this text, so a file that decodes without an error
    // fails its case.
    std::string reason = "(decoded)";
    try {
      decode();
    } catch (const DecodeError& e) {
      reason = e.what();
    }
    // The number goes first because the reason has spaces of its own: "5120 truncated" is split at
    // the first space into 5120 kB and "truncated".
    const std::string report = std::to_string(resident_kb("VmHWM:") - before) + " " + reason;
    [[maybe_unused]] const ssize_t w = ::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  // Reading ends when no write end of the pipe is open, which is why the parent closes its own
  // copy first; otherwise this loop would wait forever.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::size_t space = report.find(' ');
  // A child killed before it writes leaves an empty report, with no space in it.
  if (space == std::string::npos) return {"the child died", 0};
  return {report.substr(space + 1), std::stol(report.substr(0, space))};
}

// A FIT file header announcing `data` bytes; its data follows from the test.
std::string fit_header(std::uint32_t data) {
  std::string h = {12, 0x20, 0x52, 0x08, 0, 0, 0, 0, '.', 'F', 'I', 'T'};
  // The size is stored low byte first in bytes 4 to 7: 20000006 is 0x01312D06 and becomes 06 2D 31
  // 01.
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(data >> (8 * i));
  return h;
}

TEST(ExhaustingFiles, AreRefusedWithTheirReasonInBoundedMemory) {
  constexpr std::uint64_t kMillion = 1000000;
  const struct {
    const char* what;
    // Each source is built inside the lambda, so it comes into being in the child and not in the
    // test process.
    std::function<std::vector<Activity>()> decode;
    const char* reason;
  } kCases[] = {
      {"20 million empty sessions",
       [] {
         // A definition of session messages without fields, then one-byte messages.
         RepeatSource in(fit_header(6 + 20 * kMillion) + std::string("\x40\0\0\x12\0\0", 6),
                         std::string(1, '\0'), 20 * kMillion, "\0\0");
         return read_fit(in);
       },
       "more than 10000 sessions"},
      {"20 million messages of another kind",
       [] {
         // Message number 0x15 is not a session (0x12), so the cap on sessions cannot stop this
         // file and the cap on messages must. The explicit length 6 keeps the zero bytes, at which
         // a plain literal would end.
         RepeatSource in(fit_header(6 + 20 * kMillion) + std::string("\x40\0\0\x15\0\0", 6),
                         std::string(1, '\0'), 20 * kMillion, "\0\0");
         return read_fit(in);
       },
       "more than 8000000 FIT messages"},
      {"a FIT header announcing 4 GB",
       [] {
         // Only 1006 bytes follow the header, so memory must not be set aside on the strength of
         // the announced size.
         RepeatSource in(fit_header(0xFFFFFFF0u) + std::string("\x40\0\0\x15\0\0", 6),
                         std::string(1, '\0'), 1000, "");
         return read_fit(in);
       },
       "truncated"},
      {"10 million tracks",
       [] {
         RepeatSource in("<gpx>", "<trk/>", 10 * kMillion, "</gpx>");
         return read_gpx(in);
       },
       "more than 10000 tracks"},
      {"3 million track points",
       [] {
         RepeatSource in("<gpx><trk><trkseg>", "<trkpt lat=\"1\" lon=\"1\"/>", 3 * kMillion,
                         "</trkseg></trk></gpx>");
         return read_gpx(in);
       },
       "more than 2000000 track points"},
      {"200 thousand laps",
       [] {
         RepeatSource in("<TrainingCenterDatabase><Activities><Activity>", "<Lap/>", 200000,
                         "</Activity></Activities></TrainingCenterDatabase>");
         return read_tcx(in);
       },
       "more than 100000 laps"},
      {"a 100 MB attribute",
       [] {
         // The whole 100 MB sits inside one unfinished tag, so the limit has to act before the
         // tag's end is seen.
         RepeatSource in("<gpx creator=\"", std::string(1000, 'x'), 100000, "\"/>");
         return read_gpx(in);
       },
       "an XML tag, comment or declaration longer than 1 MiB"},
      {"a 100 MB comment",
       [] {
         RepeatSource in("<gpx><!--", std::string(1000, 'x'), 100000, "--></gpx>");
         return read_gpx(in);
       },
       "longer than 1 MiB"},
      {"a 100 MB text",
       [] {
         RepeatSource in("<gpx><trk><name>", std::string(1000, 'x'), 100000, "</name></trk></gpx>");
         return read_gpx(in);
       },
       "an XML text longer than 1 MiB"},
      {"a million levels of elements",
       [] {
         // No element is ever closed; the depth limit must stop the reader long before the input
         // ends.
         RepeatSource in("<gpx>", "<a>", kMillion, "");
         return read_gpx(in);
       },
       "more than 64 levels of XML elements"},
      {"200 MB of blanks after the root",
       [] {
         // Blanks outside the root belong to no tag, text or element, so the cap on total bytes
         // has to end this: 200 blocks of 1 MiB against 128 MiB.
         RepeatSource plain("<gpx/>", std::string(1 << 20, ' '), 200, "");
         auto limited =
             at_most(std::make_unique<RepeatSource>(std::move(plain)), limits::kDecodedBytes);
         return read_gpx(*limited);
       },
       "more than 128 MiB of data in one file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome o = in_child([&] { c.decode(); });
    EXPECT_THAT(o.reason, HasSubstr(c.reason));
    // The bound is 64 MiB, less than the 100 MB bodies above, so holding one whole would fail. Two
    // million track points leave about 33 bytes for each.
    EXPECT_LT(o.grown_kb, 64 * 1024);
  }
}

TEST(ActivityFiles, OnlyRegularFilesAreOpenedAndAFifoNeverWaits) {
  // The process id keeps test runs going on side by side from colliding, as mkfifo fails on a name
  // that exists.
  const std::string fifo = ::testing::TempDir() + "activity-fifo-" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Nothing ever writes to the FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  for (const auto& [path, says] : {std::pair{fifo, "not a regular file (a FIFO)"},
                                   std::pair{std::string("/dev/zero"), "(a device)"},
                                   std::pair{std::string("/"), "(a folder)"}}) {
    try {
      open_file_bytes(path, false);
      // This records the failure without leaving the test, so the other paths are still tried and
      // the FIFO is removed.
      ADD_FAILURE() << path << " was opened";
    } catch (const DecodeError& e) {
      EXPECT_THAT(e.what(), HasSubstr(says));
    }
  }
  ::unlink(fifo.c_str());
}

}  // namespace
}  // namespace kelv::formats
