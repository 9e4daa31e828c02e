// The entries export formats its rows into blocks, on threads when there are many; its text
// must stay what the first export wrote field by field. That export is kept below as the
// reference and both run over history files of random bytes, written as another program would.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "formats/entry_text.h"
#include "formats/text_out.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::tools {

using formats::csv_line;
using formats::EntryBlock;
using formats::EntryFormatter;
using formats::ExportFormat;
using formats::json_string;
using formats::kExportBlockEntries;
using formats::stored_text;
namespace {

using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using namespace kelv::tools::testing;

namespace reference {

std::string real(values::Real6 r) {
  return values::stored_real_text(r);
}

std::string iso_date(std::string_view yymmdd) {
  const bool digits = yymmdd.size() == 6 && yymmdd.find_first_not_of("0123456789") == yymmdd.npos;
  if (!digits) return stored_text(yymmdd);
  const int yy = (yymmdd[0] - '0') * 10 + (yymmdd[1] - '0');
  return std::to_string(values::full_year(yy)) + "-" + std::string(yymmdd.substr(2, 2)) + "-" +
         std::string(yymmdd.substr(4, 2));
}

const std::vector<std::string> kColumns = {"user_id", "record",    "date",   "code",    "time",
                                           "amount",  "elevation", "points", "calories"};

std::vector<std::string> values(int user, long k, const data::HistoryRecord& e) {
  return {std::to_string(user),   std::to_string(k), iso_date(e.date.view()),
          std::to_string(e.code), real(e.time),      real(e.amount),
          real(e.elevation),      real(e.points),    real(e.calories)};
}

std::string json(const std::vector<std::string>& v) {
  std::string o = "{";
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    const bool text = kColumns[i] == "date";
    o += (i ? ",\"" : "\"") + kColumns[i] + "\":" + (text ? json_string(v[i]) : v[i]);
  }
  return o + "}";
}

// Standard output and standard error of `export entries` over users first..last, every
// history file present.
Result export_entries(const std::string& dir, bool as_json, int first, int last) {
  std::ostringstream out;
  std::ostringstream err;
  bool first_object = true;
  if (!as_json) out << csv_line(kColumns);
  for (int u = first; u <= last; ++u) {
    const std::string path = data::path_in(dir, data::history_file_name(u));
    auto history =
        data::RecordFile::try_open(path, data::HistoryRecord::kSize, data::Access::read_only);
    if (!history) continue;
    const long n = history->count();
    if (n > 0 && !data::is_history_header(data::read_history(*history, 0))) {
      err << "kelvtool export: " << path
          << " record 0 is not a header record; entries are read from record 1 on, as the "
             "program reads them\n";
    }
    for (long k = 1; k < n; ++k) {
      const auto v = values(u, k, data::read_history(*history, k));
      if (as_json) {
        out << (first_object ? "[\n" : ",\n") << json(v);
        first_object = false;
      } else {
        out << csv_line(v);
      }
    }
  }
  if (as_json) out << (first_object ? "[]\n" : "\n]\n");
  return {kExitOk, out.str(), err.str()};
}

}  // namespace reference

class RandomHistories : public ::testing::Test {
 protected:
  static constexpr int kUsers = 40;
  static constexpr int kLong = 7;  // a history of several blocks

  void SetUp() override {
    Bytes master(kUsers * kMaster, 0);
    for (int u = 1; u <= kUsers; ++u) put_i16(master, (u - 1) * kMaster, u);
    write_bytes(dir.file("kelvmast.dat"), master);
    std::mt19937 random(1220);
    for (int u = 1; u <= kUsers; ++u) {
      if (u % 9 == 3) continue;  // a deleted user: no file
      long entries = static_cast<long>(random() % 1200);
      if (u == 5) entries = 0;
      if (u == kLong) entries = 2 * kExportBlockEntries + 7;
      Bytes file;
      if (u == 11) {
        // Empty, not even a header.
      } else {
        Bytes header = history_record(1, "", 0, kZero, kZero);
        if (u % 10 == 4) header = random_entry(random);  // no header: named on stderr
        file = header;
        for (long k = 0; k < entries; ++k) {
          const Bytes e = random_entry(random);
          file.insert(file.end(), e.begin(), e.end());
        }
      }
      write_bytes(dir.file(data::history_file_name(u)), file);
    }
  }

  // Mostly dates as the program writes them; now and then one damaged in any way, with a
  // length byte up to past its field and the characters a CSV field or JSON string escapes.
  static Bytes random_entry(std::mt19937& random) {
    Bytes r(kHistory, 0);
    for (std::uint8_t& b : r) b = static_cast<std::uint8_t>(random());
    if (random() % 8 != 0) {
      char date[7];
      std::snprintf(date, sizeof date, "%02u%02u%02u", static_cast<unsigned>(random() % 100),
                    static_cast<unsigned>(1 + random() % 12),
                    static_cast<unsigned>(1 + random() % 28));
      put_text(r, 2, 6, date);
    } else {
      static const std::string kOdd = std::string("09,\"\\ \r\n\x81\xe1\x7f x", 14) + '\0';
      r[2] = static_cast<std::uint8_t>(random() % 9);
      for (int i = 0; i < 6; ++i)
        r[3 + i] = static_cast<std::uint8_t>(kOdd[random() % kOdd.size()]);
    }
    // Reals as stored: often zero or a small whole or typed number, else any bytes at all.
    for (std::size_t at = 11; at < kHistory; at += 6) {
      switch (random() % 4) {
        case 0:
          r[at] = 0;
          break;
        case 1: {
          const double v = static_cast<double>(random() % 200000) - 100000;
          values::Real6::from_double(v).encode(r.data() + at);
          break;
        }
        case 2: {
          const double v = static_cast<double>(random() % 100000) / 100;
          values::Real6::from_double(v).encode(r.data() + at);
          break;
        }
        default:
          break;
      }
    }
    return r;
  }

  TempFolder dir;
};

TEST_F(RandomHistories, EntriesExportAsTheReferenceDoes) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "csv");
    std::vector<std::string> args = {"export", "entries", dir.path()};
    if (json) args.insert(args.begin() + 2, "--format=json");
    const Result all = run(args);
    ASSERT_EQ(all.code, kExitOk) << all.err;
    const Result expected = reference::export_entries(dir.path(), json, 1, kUsers);
    // Enough rows for the formatting threads; megabytes, so no dump of both on failure.
    ASSERT_GT(std::count(expected.out.begin(), expected.out.end(), '\n'),
              EntryFormatter::kThreadedEntries);
    EXPECT_TRUE(all.out == expected.out);
    EXPECT_EQ(all.err, expected.err);
    for (const int u : {1, 4, 5, kLong, 14}) {
      SCOPED_TRACE(u);
      args.insert(args.begin() + 2, "--user=" + std::to_string(u));
      const Result one = run(args);
      args.erase(args.begin() + 2);
      ASSERT_EQ(one.code, kExitOk) << one.err;
      const Result want = reference::export_entries(dir.path(), json, u, u);
      EXPECT_EQ(one.out, want.out);
      EXPECT_EQ(one.err, want.err);
    }
  }
}

// The text of a real comes from a cache by its bits once written: reals that repeat, collide in
// it and evict one another must still read as stored_real_text writes them.
TEST(EntryFormatter, RepeatedRealsReadAsStoredRealTextWritesThem) {
  std::mt19937_64 random(20261221);
  std::vector<values::Real6> pool;
  for (int i = 0; i < 40000; ++i) {
    std::uint8_t bytes[values::Real6::kBytes];
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    // Half of them around 1..10^6 as minutes, miles and points are, the rest of any exponent.
    if (i % 2) bytes[0] = static_cast<std::uint8_t>(129 + random() % 20);
    pool.push_back(values::Real6::decode(bytes));
  }
  for (const double v : {0.0, 1.0, 30.0, 99999.0, 100000.0, 0.37, 26.1, 1.0 / 3}) {
    pool.push_back(values::Real6::from_double(v));
    pool.push_back(values::Real6::from_double(-v));
  }
  EntryBlock block;
  block.user = 3;
  std::string expected;
  for (long k = 1; k <= 200000; ++k) {
    data::HistoryRecord e;
    e.date = values::LStr<6>::from("910102");
    e.code = 4;
    for (values::Real6* r : {&e.time, &e.amount, &e.elevation, &e.points, &e.calories}) {
      *r = pool[random() % pool.size()];
    }
    block.records.resize(block.records.size() + data::HistoryRecord::kSize);
    data::encode(e, block.records.data() + block.records.size() - data::HistoryRecord::kSize);
    expected += csv_line(reference::values(3, k, e));
  }
  formats::format_entries(ExportFormat::csv, block);
  EXPECT_TRUE(block.text.view() == expected);
}

TEST(EntryFormatter, BlocksAreSunkInOrderOnceThreadsTakeOver) {
  const Bytes entry = history_record(0, "910102", 4, kTen, kOne);
  const long per_block = 1000;
  const int blocks = static_cast<int>(3 * EntryFormatter::kThreadedEntries / per_block);
  std::vector<std::string> sunk;
  EntryFormatter formatter(ExportFormat::csv, [&](const EntryBlock& b) {
    EXPECT_EQ(b.count(), per_block);
    sunk.push_back(std::string(b.note) + std::string(b.text.view().substr(0, 40)));
  });
  for (int i = 1; i <= blocks; ++i) {
    std::unique_ptr<EntryBlock> b = formatter.spare();
    b->user = i;
    b->first = i * 10;
    b->note = "#";
    for (long k = 0; k < per_block; ++k) {
      b->records.insert(b->records.end(), entry.begin(), entry.end());
    }
    formatter.push(std::move(b));
  }
  formatter.finish();
  ASSERT_EQ(sunk.size(), static_cast<std::size_t>(blocks));
  for (int i = 1; i <= blocks; ++i) {
    const std::string row =
        "#" + std::to_string(i) + "," + std::to_string(i * 10) + ",1991-01-02,4,10,0,0,1,0\r\n";
    EXPECT_EQ(sunk[static_cast<std::size_t>(i - 1)].substr(0, row.size()), row);
  }
}

}  // namespace
}  // namespace kelv::tools
