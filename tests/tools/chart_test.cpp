// kelvtool chart on a small master file written through the record codec.
#include "render/chart.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "data/records.h"
#include "scoring/fitness_level.h"
#include "support/fake_clock.h"
#include "support/golden.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"
#include "values/number_format.h"

namespace kelv::tools {

using render::axis_top;
namespace {

using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;

// Points, calories and the like are stored as Real6 in the master record, so the fixture's plain
// doubles go through this conversion before they are assigned.
values::Real6 real(double v) {
  return values::Real6::from_double(v);
}

// The real kelvtool's chart of `folder` with the clock at `today`: its standard output, or its
// exit status and standard error when it fails.
std::string chart_at(const std::string& today, const std::string& folder) {
  const TempFolder io;
  const int status =
      std::system((kelv::testing::clock_at(today) + "'" KELV_BINARY_DIR "/bin/kelvtool' chart " +
                   "--user 2 '" + folder + "' >'" + io.file("out") + "' 2>'" + io.file("err") + "'")
                      .c_str());
  if (status != 0) {
    return "status " + std::to_string(status) + ": " + kelv::testing::file_text(io.file("err"));
  }
  return kelv::testing::file_text(io.file("out"));
}

// User 1 deleted; user 2 Zoë (code page 437 0x89) with both years of points and levels, and an
// entry of March 2026, a month that holds current points: the current year is 2026.
class ChartFiles : public ::testing::Test {
 protected:
  // Builds a data folder by hand: a master file with two records and a history file for user 2.
  // Tests that need other data read these files back, change them and write them again under the
  // same names.
  void SetUp() override {
    // Record n of the master file belongs to user n + 1, so user 2 starts at offset kSize and the
    // file needs two records even though the tests draw just one user.
    Bytes master(2 * data::MasterRecord::kSize, 0);
    data::encode(data::deleted_master_record(1), master.data());
    data::MasterRecord zoe = data::new_master_record(2);
    // The space after \x89 ends the hex escape; a letter from A to F directly behind it would be
    // read as part of the number.
    zoe.name = values::LStr<20>::from("Zo\x89 Brandt");
    zoe.sex = values::LStr<1>::from("F");
    // The zeros matter: April is a gap between months with points, and July to December are empty,
    // which later tests use. March's 64.25 is not zero, so the history entry below counts towards
    // the current year.
    const double current[12] = {35.5, 120, 64.25, 0, 300, 181.6, 0, 0, 0, 0, 0, 0};
    const double previous[12] = {10, 20, 40, 80, 160, 240, 290, 200, 100, 50, 25, 0};
    for (int m = 0; m < 12; ++m) {
      zoe.points[m] = real(current[m]);
      zoe.prev_points[m] = real(previous[m]);
      // A month without points gets level 0. The others run through the levels: January 1,
      // February 2, March 3, May 5, June 6, while April stays 0 because its points are 0.
      zoe.fitness_level[m] = current[m] > 0 ? static_cast<std::int16_t>(1 + m % 6) : 0;
      // The previous year runs the other way, 6 in January down to 1 in June and again from 6 in
      // July; December has no points and so level 0.
      zoe.prev_fitness_level[m] = previous[m] > 0 ? static_cast<std::int16_t>(6 - m % 6) : 0;
    }
    data::encode(zoe, master.data() + data::MasterRecord::kSize);
    write_bytes(dir.file("kelvmast.dat"), master);

    data::HistoryRecord entry;
    // The date is YYMMDD text. Month 03 picks points[2], which is 64.25, so year 26 is taken as
    // the current year, 2026.
    entry.date = values::LStr<6>::from("260315");
    entry.code = 1;
    // Record 0 of a history file is its header, so the single entry goes into record 1 and the
    // buffer holds two records.
    Bytes history(2 * data::HistoryRecord::kSize, 0);
    data::encode(data::history_header(), history.data());
    data::encode(entry, history.data() + data::HistoryRecord::kSize);
    write_bytes(dir.file("hist002.dat"), history);
  }
  // googletest builds a new fixture object for each test, so the folder is new as well and a test
  // can overwrite its files without touching the next one.
  TempFolder dir;
};

// The golden file pins the whole terminal drawing; the title is checked again in plain sight, with
// the stored byte 0x89 now shown as a UTF-8 ë.
TEST_F(ChartFiles, TerminalFormOfBothYears) {
  const Result r = run({"chart", "--user", "2", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  kelv::testing::expect_golden("chart_user2_both.txt", r.out);
  EXPECT_THAT(r.out, HasSubstr("Zoë Brandt (ID 2): aerobic points 2025 and 2026"));
}

// Runs the three choices of --year and measures the lines of the output in characters, because the
// bars and the ë take several bytes but one column.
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
      // The top two bits of a continuation byte are 10. For ë, C3 AB, C3 & C0 is C0 and counts, AB
      // & C0 is 80 and does not, which makes one column.
      for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
      start = end + 1;
    }
  }
  // The newline in the expected text pins the end of the title: "2025 and 2026" would not match
  // "aerobic points 2025\n" in the check below.
  EXPECT_THAT(run({"chart", "--user=2", "--year=current", dir.path()}).out,
              HasSubstr("aerobic points 2026\n"));
  EXPECT_THAT(run({"chart", "--user=2", "--year=previous", dir.path()}).out,
              HasSubstr("aerobic points 2025\n"));
}

// After the year-end transfer the newest entry's month holds no current points: the entry
// belongs to the previous year, and the current year is today's.
TEST_F(ChartFiles, WithoutACountedEntryTheYearIsTodays) {
  data::HistoryRecord entry;
  entry.date = values::LStr<6>::from("260715");  // July: no current points
  entry.code = 1;
  Bytes history(2 * data::HistoryRecord::kSize, 0);
  data::encode(data::history_header(), history.data());
  data::encode(entry, history.data() + data::HistoryRecord::kSize);
  write_bytes(dir.file("hist002.dat"), history);
  if (kelv::testing::fake_clock_missing()) GTEST_SKIP() << "faketime is not installed";
  for (const auto& [today, years] : {std::pair{"2031-01-01 00:00:00", "2030 and 2031"},
                                     std::pair{"2038-01-19 03:14:08", "2037 and 2038"}}) {
    EXPECT_THAT(chart_at(today, dir.path()),
                HasSubstr("aerobic points " + std::string(years) + "\n"))
        << today;
  }
}

// Decodes the written file with cairo, so the test covers the size and that something was drawn,
// not where it was drawn.
TEST_F(ChartFiles, PngOfTheStatedSizeWithADrawing) {
  const std::string png = dir.file("chart.png");
  const Result r = run({"chart", "--user", "2", "--png", png, dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  // cairo hands back a surface even when the file cannot be read and reports the failure through
  // its status, so this has to come before the size and the pixels are used.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 1000);
  EXPECT_EQ(cairo_image_surface_get_height(image), 600);
  std::set<std::uint32_t> colours;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Every third row and column is sampled: 200 rows of 334 pixels, enough to meet the bars and
  // lines without reading 600,000 pixels.
  for (int y = 0; y < 600; y += 3) {
    // The stride is the distance between rows in bytes and may exceed four bytes times the width,
    // so the row address is computed on the byte pointer before the cast.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    // The mask drops the top byte of the 32-bit pixel, which holds alpha or nothing, so that two
    // pixels differing just there count as one colour.
    for (int x = 0; x < 1000; x += 3) colours.insert(row[x] & 0xFFFFFF);
  }
  // The pixel data belongs to the surface, so it is released after sampling; the set holds copies
  // of the values.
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

// Data and file problems give kExitData, bad arguments kExitUsage. In both kinds the reason goes
// to standard error and standard output stays empty.
TEST_F(ChartFiles, Errors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    // A part of the message on standard error, not the whole of it.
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

// Runs the chart command for user 2 and returns the SVG it wrote. The drawing goes into the data
// folder itself and a later call for the same folder overwrites it.
std::string svg_of(const std::string& dir, std::vector<std::string> options = {}) {
  const std::string svg = dir + "/chart.svg";
  std::vector<std::string> args = {"chart", "--user", "2", "--svg", svg};
  // The extra options go before the folder, which stays the last argument as in the other calls.
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(dir);
  const Result r = run(args);
  // An ASSERT macro returns without a value and would not compile in a function that returns a
  // string, so a failed run is recorded here and the caller goes on with what was read.
  EXPECT_EQ(r.code, kExitOk) << r.err;
  const auto bytes = kelv::testing::read_bytes(svg);
  return std::string(bytes.begin(), bytes.end());
}

// The texts of the <text> elements, in order.
std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> texts;
  // The space after "<text" keeps longer tag names out of the search, and the slash keeps
  // "</text>" out.
  for (std::size_t at = svg.find("<text "); at != std::string::npos;
       at = svg.find("<text ", at + 1)) {
    // Skips the attributes: in <text x="5">JAN</text> the content starts behind the first > and
    // runs to the closing tag, giving JAN. Entities such as &amp; would stay as written.
    const std::size_t from = svg.find('>', at) + 1;
    texts.push_back(svg.substr(from, svg.find("</text>", from) - from));
  }
  return texts;
}

// Text that a reader can search and select: every label is a <text> element, none is drawn
// as glyph outlines; each bar's value stands over it.
TEST_F(ChartFiles, SvgTextIsText) {
  const std::string svg = svg_of(dir.path());
  EXPECT_EQ(svg.find("<path"), std::string::npos);
  EXPECT_EQ(svg.find("<symbol"), std::string::npos);
  const std::vector<std::string> texts = svg_texts(svg);
  for (const char* month :
       {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"}) {
    // Contains compares whole elements, so the month must be a label of its own and not part of a
    // longer text.
    EXPECT_THAT(texts, ::testing::Contains(month));
  }
  EXPECT_THAT(texts, ::testing::Contains("Zoë Brandt (ID 2): aerobic points 2025 and 2026"));
  // Values of 2026 (35.5, 120, 64.25, 300, 181.6) and of 2025 over their bars.
  for (const char* value : {"35.5", "120", "64.3", "300", "181.6", "290", "25"}) {
    EXPECT_THAT(texts, ::testing::Contains(value));
  }
  EXPECT_THAT(texts, ::testing::Contains("6 superior"));
}

// The lines of levels 2 to 6 carry the points they stand for; they are the scoring engine's
// thresholds of the user's sex, 31 days in January, 28 in February.
TEST_F(ChartFiles, ThresholdLinesAreTheScoringEnginesForTheUsersSex) {
  for (const char* sex : {"F", "M"}) {
    SCOPED_TRACE(sex);
    // The file is read back and just user 2's record is decoded, changed and encoded again in its
    // place; the deleted user's bytes in front stay as they were.
    auto master = kelv::testing::read_bytes(dir.file("kelvmast.dat"));
    data::MasterRecord zoe = data::decode_master(master.data() + data::MasterRecord::kSize);
    zoe.sex = values::LStr<1>::from(sex);
    zoe.points[0] = real(400);  // every level's line fits under the axis
    data::encode(zoe, master.data() + data::MasterRecord::kSize);
    write_bytes(dir.file("kelvmast.dat"), master);
    const std::string svg = svg_of(dir.path());
    for (int level = 2; level <= 6; ++level) {
      for (const auto& [month, name] : {std::pair{1, "JAN"}, std::pair{2, "FEB"}}) {
        // Months count from 1 here, unlike the index of zoe.points. The last argument is true for
        // a woman, so the two passes of the outer loop ask for different tables.
        const double needed = scoring::level_threshold(level, month, std::string(sex) == "F");
        // For January and level 2 this is "JAN: level 2 (", up to the bracket; the words inside it
        // are left unchecked.
        const std::string note = std::string(name) + ": level " + std::to_string(level) + " (";
        const std::size_t at = svg.find("<title>" + note);
        // Has to stop the test: substr below throws std::out_of_range when it is given npos as its
        // start.
        ASSERT_NE(at, std::string::npos) << note;
        EXPECT_THAT(svg.substr(at, svg.find("</title>", at) - at),
                    ::testing::EndsWith(" from " + values::format_real(needed, 0, 1) + " points"));
      }
    }
  }
}

// A user with no points: the chart says so in every form instead of showing an empty axis.
TEST_F(ChartFiles, NoPointsLogged) {
  auto master = kelv::testing::read_bytes(dir.file("kelvmast.dat"));
  data::MasterRecord zoe = data::decode_master(master.data() + data::MasterRecord::kSize);
  for (int m = 0; m < 12; ++m) zoe.points[m] = zoe.prev_points[m] = real(0);
  data::encode(zoe, master.data() + data::MasterRecord::kSize);
  write_bytes(dir.file("kelvmast.dat"), master);
  const std::vector<std::string> texts = svg_texts(svg_of(dir.path()));
  EXPECT_THAT(texts, ::testing::Contains("no points logged"));
  EXPECT_THAT(texts, ::testing::Not(::testing::Contains("JAN")));
  // No month holds points, so the chart takes this year from the clock.
  if (kelv::testing::fake_clock_missing()) GTEST_SKIP() << "faketime is not installed";
  EXPECT_EQ(chart_at("2029-12-31 23:59:00", dir.path()),
            "Zoë Brandt (ID 2): aerobic points 2028 and 2029\n\nno points logged\n");
}

// July of 2026 has points and July of 2025 none: that bar stands in the middle of its slot,
// under the month's name, in the SVG and in the terminal form.
TEST_F(ChartFiles, ALoneCurrentYearBarIsCentred) {
  auto master = kelv::testing::read_bytes(dir.file("kelvmast.dat"));
  data::MasterRecord zoe = data::decode_master(master.data() + data::MasterRecord::kSize);
  zoe.points[6] = real(150);
  zoe.prev_points[6] = real(0);
  data::encode(zoe, master.data() + data::MasterRecord::kSize);
  write_bytes(dir.file("kelvmast.dat"), master);
  const std::string svg = svg_of(dir.path());
  // Reads a numeric attribute of the tag at the given position. The leading space keeps "x" from
  // matching the end of a longer name; the added 3 covers that space, the equals sign and the
  // opening quote.
  auto attribute = [&](std::size_t at, const std::string& name) {
    const std::size_t from = svg.find(" " + name + "=\"", at) + name.size() + 3;
    return std::stod(svg.substr(from, svg.find('"', from) - from));
  };
  const std::size_t label = svg.find(">JUL</text>");
  ASSERT_NE(label, std::string::npos);
  // Searches backwards from the label's content to the tag that opens it; its x is taken as the
  // middle of the month's slot.
  const double middle = attribute(svg.rfind("<text ", label), "x");
  int bars = 0;
  for (std::size_t at = svg.find("<rect "); at != std::string::npos;
       at = svg.find("<rect ", at + 1)) {
    const double x = attribute(at, "x");
    const double width = attribute(at, "width");
    // A rectangle counts if it covers the middle of the slot. The width limit of 60 keeps out the
    // background, which covers it too.
    if (width < 60 && x < middle && x + width > middle) {  // a bar, not the background
      ++bars;
      EXPECT_NEAR(x + width / 2, middle, 0.01);
    }
  }
  // Exactly one bar: none would mean July was not drawn there, two that the empty year got a bar
  // as well.
  EXPECT_EQ(bars, 1);
  // The terminal form: JUL's slot of six columns holds two blanks, the two-column bar, two
  // blanks.
  const Result text = run({"chart", "--user", "2", dir.path()});
  // The label 0 and the corner mark the axis line; the row wanted is the one directly above it,
  // where a bar of 150 points must show.
  const std::size_t bottom = text.out.find("     0└");
  // The byte at bottom - 1 is the newline ending the wanted row, so the search starts one before
  // it and finds the newline in front of that row.
  const std::size_t row = text.out.rfind('\n', bottom - 2) + 1;
  std::vector<std::string> cells;  // one UTF-8 character each
  for (std::size_t i = row; i < bottom - 1; ++i) {
    // A continuation byte joins the character before it, so a three-byte █ becomes one cell and
    // the cell index equals the column.
    if ((static_cast<unsigned char>(text.out[i]) & 0xC0) == 0x80) {
      cells.back() += text.out[i];
    } else {
      cells.emplace_back(1, text.out[i]);
    }
  }
  // Seven cells of axis labels and seven months of six cells make 49, the least that lets July be
  // cut out below.
  ASSERT_GE(cells.size(), 7u + 7 * 6);
  // July is month index 6: its slot starts at cell 7 + 36 = 43 and ends before cell 49.
  const std::vector<std::string> july(cells.begin() + 7 + 6 * 6, cells.begin() + 7 + 7 * 6);
  EXPECT_THAT(july, ::testing::ElementsAre(" ", " ", "█", "█", " ", " "));
}

// The newest entry is found by date: an entry of 1999 written after one of 2026 (text order of
// YYMMDD) does not make 1999 the current year.
TEST_F(ChartFiles, TheCurrentYearIsThatOfTheNewestEntryByDate) {
  Bytes history(3 * data::HistoryRecord::kSize, 0);
  data::encode(data::history_header(), history.data());
  // The first of each pair is the record number; record 0 is the header.
  for (const auto& [at, date] : {std::pair{1, "260315"}, std::pair{2, "990301"}}) {
    data::HistoryRecord entry;
    entry.date = values::LStr<6>::from(date);
    entry.code = 1;
    data::encode(entry, history.data() + at * data::HistoryRecord::kSize);
  }
  write_bytes(dir.file("hist002.dat"), history);
  // Both entries fall in March, which holds points, so the choice of entry alone decides.
  // Comparing the raw text would pick 990301 and give 1998 and 1999.
  EXPECT_THAT(run({"chart", "--user", "2", dir.path()}).out,
              HasSubstr("aerobic points 2025 and 2026\n"));
}

// Calories and minutes of the current year, from the master record; minutes summed over the
// codes (golf's holes are no minutes).
TEST_F(ChartFiles, CaloriesAndMinutes) {
  auto master = kelv::testing::read_bytes(dir.file("kelvmast.dat"));
  data::MasterRecord zoe = data::decode_master(master.data() + data::MasterRecord::kSize);
  zoe.calories[0] = real(1234.5);
  zoe.calories[1] = real(99);
  // January adds up to 90 + 45 = 135 minutes; with the 18 holes of code 13 it would be 153.
  zoe.totals(1).minutes[0] = 90;
  zoe.totals(32).minutes[0] = 45;
  zoe.totals(13).minutes[0] = 18;  // holes
  zoe.totals(49).minutes[2] = 30;
  data::encode(zoe, master.data() + data::MasterRecord::kSize);
  write_bytes(dir.file("kelvmast.dat"), master);

  const Result calories = run({"chart", "--user", "2", "--metric", "calories", dir.path()});
  ASSERT_EQ(calories.code, kExitOk) << calories.err;
  EXPECT_THAT(calories.out, HasSubstr("Zoë Brandt (ID 2): calories 2026\n"));
  // The values stand right-aligned in columns of six, and 1234.5 is shown as 1235.
  EXPECT_THAT(calories.out, HasSubstr("\n  2026  1235    99     0     0"));
  EXPECT_THAT(calories.out, ::testing::Not(HasSubstr("fitness level")));
  const Result minutes = run({"chart", "--user", "2", "--metric=minutes", dir.path()});
  ASSERT_EQ(minutes.code, kExitOk) << minutes.err;
  EXPECT_THAT(minutes.out, HasSubstr("Zoë Brandt (ID 2): minutes 2026\n"));
  EXPECT_THAT(minutes.out, HasSubstr("\n  2026   135     0    30     0"));
  // No thresholds and no levels on a chart of calories.
  const std::string svg = svg_of(dir.path(), {"--metric", "calories"});
  EXPECT_EQ(svg.find("<title>JAN: level"), std::string::npos);
  EXPECT_THAT(svg_texts(svg), ::testing::Contains("1235"));  // past 1000 without decimals
  EXPECT_THAT(svg_texts(svg), ::testing::Contains("number over a bar: its value"));

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"chart", "--user", "2", "--metric", "steps", dir.path()},
        {"chart", "--user", "2", "--metric", "calories", "--year", "both", dir.path()},
        {"chart", "--user", "2", "--metric", "minutes", "--year", "previous", dir.path()}}) {
    const Result r = run(args);
    EXPECT_EQ(r.code, kExitUsage) << args[4];
    // One loop covers two reasons: an unknown metric gets the list of metrics, while calories and
    // minutes reject a --year that asks for the previous year.
    EXPECT_THAT(r.err, ::testing::AnyOf(HasSubstr("points, calories or minutes"),
                                        HasSubstr("of the current year only")));
  }
}

TEST(ChartAxis, TopIsARoundNumberAtOrAboveTheLargest) {
  // Zero still gets an axis of 10, so there is a height to draw in. A value that is already round
  // stays, 300 to 300, and one just above it moves to the next step, 301 to 400.
  const std::vector<std::pair<double, double>> cases = {
      {0, 10},    {1, 1},     {7, 7.5},     {10, 10},     {11, 12.5},
      {300, 300}, {301, 400}, {181.6, 200}, {1234, 1250}, {0.9, 1}};
  for (const auto& [largest, top] : cases) EXPECT_DOUBLE_EQ(axis_top(largest), top) << largest;
}

}  // namespace
}  // namespace kelv::tools
