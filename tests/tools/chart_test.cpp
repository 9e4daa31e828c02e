// kelvtool chart on a small master file written through the record codec.
#include "render/chart.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "data/records.h"
#include "data/temp_dir.h"
#include "golden.h"
#include "tools/run_tool.h"

namespace kelv::tools {

using render::axis_top;
namespace {

using kelv::testing::TempDir;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;

data::Real6 real(double v) {
  return data::Real6::from_double(v);
}

// User 1 deleted; user 2 Zoë (code page 437 0x89) with both years of points and levels, and an
// entry of March 2026, a month that holds current points: the current year is 2026.
class ChartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes master(2 * data::MasterRecord::kSize, 0);
    data::encode(data::deleted_master_record(1), master.data());
    data::MasterRecord zoe = data::new_master_record(2);
    zoe.name = data::LStr<20>::from("Zo\x89 Brandt");
    zoe.sex = data::LStr<1>::from("F");
    const double current[12] = {35.5, 120, 64.25, 0, 300, 181.6, 0, 0, 0, 0, 0, 0};
    const double previous[12] = {10, 20, 40, 80, 160, 240, 290, 200, 100, 50, 25, 0};
    for (int m = 0; m < 12; ++m) {
      zoe.points[m] = real(current[m]);
      zoe.prev_points[m] = real(previous[m]);
      zoe.fitness_level[m] = current[m] > 0 ? static_cast<std::int16_t>(1 + m % 6) : 0;
      zoe.prev_fitness_level[m] = previous[m] > 0 ? static_cast<std::int16_t>(6 - m % 6) : 0;
    }
    data::encode(zoe, master.data() + data::MasterRecord::kSize);
    write_bytes(dir.file("kelvmast.dat"), master);

    data::HistoryRecord entry;
    entry.date = data::LStr<6>::from("260315");
    entry.code = 1;
    Bytes history(2 * data::HistoryRecord::kSize, 0);
    data::encode(data::history_header(), history.data());
    data::encode(entry, history.data() + data::HistoryRecord::kSize);
    write_bytes(dir.file("hist002.dat"), history);
  }
  TempDir dir;
};

TEST_F(ChartFiles, TerminalFormOfBothYears) {
  const Result r = run({"chart", "--user", "2", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  kelv::testing::expect_golden("chart_user2_both.txt", r.out);
  EXPECT_THAT(r.out, HasSubstr("Zoë Brandt (ID 2): aerobic points 2025 and 2026"));
}

TEST_F(ChartFiles, TerminalFormFitsEightyColumns) {
  for (const char* year : {"current", "previous", "both"}) {
    SCOPED_TRACE(year);
    const Result r = run({"chart", "--user=2", "--year", year, dir.path()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    std::size_t start = 0;
    while (start < r.out.size()) {
      const std::size_t end = r.out.find('\n', start);
      const std::string line = r.out.substr(start, end - start);
      std::size_t columns = 0;  // UTF-8 characters: every byte but continuation bytes
      for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
      start = end + 1;
    }
  }
  EXPECT_THAT(run({"chart", "--user=2", "--year=current", dir.path()}).out,
              HasSubstr("aerobic points 2026\n"));
  EXPECT_THAT(run({"chart", "--user=2", "--year=previous", dir.path()}).out,
              HasSubstr("aerobic points 2025\n"));
}

// After the year-end transfer the newest entry's month holds no current points: the entry
// belongs to the previous year, and the current year is today's.
TEST_F(ChartFiles, WithoutACountedEntryTheYearIsTodays) {
  data::HistoryRecord entry;
  entry.date = data::LStr<6>::from("260715");  // July: no current points
  entry.code = 1;
  Bytes history(2 * data::HistoryRecord::kSize, 0);
  data::encode(data::history_header(), history.data());
  data::encode(entry, history.data() + data::HistoryRecord::kSize);
  write_bytes(dir.file("hist002.dat"), history);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = local.tm_year + 1900;
  const Result r = run({"chart", "--user", "2", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_THAT(r.out, HasSubstr("aerobic points " + std::to_string(year - 1) + " and " +
                               std::to_string(year) + "\n"));
}

TEST_F(ChartFiles, PngOfTheStatedSizeWithADrawing) {
  const std::string png = dir.file("chart.png");
  const Result r = run({"chart", "--user", "2", "--png", png, dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 1000);
  EXPECT_EQ(cairo_image_surface_get_height(image), 600);
  std::set<std::uint32_t> colours;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < 600; y += 3) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < 1000; x += 3) colours.insert(row[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(image);
  EXPECT_GT(colours.size(), 3u) << "the image is (nearly) one flat colour";
}

TEST_F(ChartFiles, SvgIsWritten) {
  const std::string svg = dir.file("chart.svg");
  const Result r = run({"chart", "--user", "2", "--svg", svg, dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const auto bytes = kelv::testing::read_bytes(svg);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_THAT(text, HasSubstr("<svg"));
  EXPECT_THAT(text, HasSubstr("width=\"1000\""));
}

TEST_F(ChartFiles, Errors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  };
  const std::string d = dir.path();
  for (const Case& c : std::vector<Case>{
           {{"chart", "--user", "3", d}, kExitData, "has no user 3 (it holds 2)"},
           {{"chart", "--user", "1", d}, kExitData, "user 1 in"},
           {{"chart", "--user", "2", d + "/nowhere"}, kExitData, "is not a folder"},
           {{"chart", "--user", "2", "--png", d + "/no/such/x.png", d},
            kExitData,
            "cannot write " + d + "/no/such/x.png"},
           {{"chart", d}, kExitUsage, "--user N"},
           {{"chart", "--user", "0", d}, kExitUsage, "from 1 to 999"},
           {{"chart", "--user", "2", "--year", "next", d}, kExitUsage, "current, previous or both"},
           {{"chart", "--user", "2", "--png", "a", "--svg", "b", d}, kExitUsage, "exclude"},
       }) {
    SCOPED_TRACE(c.args.back());
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_THAT(r.err, HasSubstr(c.says));
    EXPECT_EQ(r.out, "");
  }
}

TEST(ChartAxis, TopIsARoundNumberAtOrAboveTheLargest) {
  const std::vector<std::pair<double, double>> cases = {
      {0, 10},    {1, 1},     {7, 7.5},     {10, 10},     {11, 12.5},
      {300, 300}, {301, 400}, {181.6, 200}, {1234, 1250}, {0.9, 1}};
  for (const auto& [largest, top] : cases) EXPECT_DOUBLE_EQ(axis_top(largest), top) << largest;
}

}  // namespace
}  // namespace kelv::tools
