// The CSV reader of both imports: a stream read in blocks gives the same records, lines and
// problems as the text in memory, wherever a block ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/table_in.h"

namespace kelv::formats {
namespace {

// Everything the reader says about `reader`'s input, one line per record or problem.
std::string transcript(CsvReader& reader) {
  std::string out;
  std::vector<std::string_view> fields;
  long line = 0;
  InputProblem problem;
  for (;;) {
    const CsvReader::Next got = reader.next(fields, line, problem);
    if (got == CsvReader::Next::end) break;
    out += std::to_string(line) + ":";
    if (got == CsvReader::Next::problem) {
      out += " problem at " + std::to_string(problem.line) + "," + std::to_string(problem.column) +
             " " + problem.reason;
    } else {
      for (std::string_view f : fields) out += " [" + std::string(f) + "]";
    }
    out += "\n";
  }
  return out;
}

std::string from_text(const std::string& text) {
  CsvReader reader{std::string_view(text)};
  return transcript(reader);
}

std::string from_stream(const std::string& text) {
  std::istringstream in(text);
  CsvReader reader(in);
  std::string t = transcript(reader);
  EXPECT_FALSE(reader.failed());
  return t;
}

TEST(CsvReader, ReadsRecordsLinesAndProblems) {
  const std::string text =
      "\xEF\xBB\xBF"
      "a,b,c\r\n"
      "1,\"x,\"\"y\"\"\",\r\n"
      "\n"
      "\"two\r\nlines\",2\n"
      "lone\rcr,3\r\n"
      "1,2\"3,4\n"
      "\"q\"x,5\n"
      "last,\"open\n";
  EXPECT_EQ(from_text(text),
            "1: [a] [b] [c]\n"
            "2: [1] [x,\"y\"] []\n"
            "4: [two\r\nlines] [2]\n"
            "6: [lone\rcr] [3]\n"
            "7: problem at 7,2 a quote inside an unquoted field\n"
            "8: problem at 8,1 text after the closing quote\n"
            "9: problem at 9,2 the quoted field is never closed\n");
  EXPECT_EQ(from_stream(text), from_text(text));
}

// Every byte of a record that crosses the end of the first block, pushed across it one at a
// time by a padding field in front: line ends (CR LF split), quotes, doubled quotes, commas.
TEST(CsvReader, AStreamReadsTheSameWhereverABlockEnds) {
  const std::string tail =
      "1,\"a\"\"b\",\"c\r\nd\",e\r\n"
      "2,x\ry,\"\"\r\n"
      "3,4\"5,6\r\n"
      "\"7\",8,9\r\n";
  constexpr std::size_t kBlock = 64 * 1024;
  for (std::size_t shift = 0; shift < 48; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const std::size_t pad = kBlock - 40 + shift;
    const std::string text = "h,i\r\n" + std::string(pad, 'p') + ",0\r\n" + tail;
    EXPECT_EQ(from_stream(text), from_text(text));
  }
  // A field longer than a block.
  const std::string long_field =
      "a,b\n" + std::string(3 * kBlock + 5, 'z') + ",\"q" + std::string(kBlock, ',') + "\"\n1,2\n";
  EXPECT_EQ(from_stream(long_field), from_text(long_field));
}

// Rows and problems of a table, one line each, as both imports see them.
std::string table_transcript(const std::vector<std::string>& header,
                             const std::vector<TableRow>& rows,
                             std::vector<InputProblem> problems) {
  std::string out = "header:";
  for (const std::string& h : header) out += " " + h;
  out += "\n";
  for (const TableRow& row : rows) {
    out += std::to_string(row.line) + ":";
    for (const auto& [name, cell] : row.cells) {
      out += " " + name + "=" + cell.text + "@" + std::to_string(cell.line) + "," +
             std::to_string(cell.column) + "/" + std::to_string(static_cast<int>(cell.kind));
    }
    out += "\n";
  }
  for (const InputProblem& p : problems) {
    out += "problem " + std::to_string(p.line) + "," + std::to_string(p.column) + " " + p.reason +
           "\n";
  }
  return out;
}

// A table read as a stream, in blocks, gives the rows, cells, lines, columns and problems of
// the same text read whole: also past the first blocks, on one long line, after a byte order
// mark, and where the text ends in a fault.
TEST(TableStream, GivesWhatTheTextInMemoryGives) {
  std::string long_json_line = "[";
  std::string json_lines = "[\n";
  std::string csv = "user_id,name,name,date\r\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    long_json_line += (i ? "," : "") + std::string("{\"user_id\":") + n +
                      ",\"name\":\"\\u00e9t\u00e9 " + n + "\",\"points\":[1," + n + "]}";
    json_lines += (i ? ",\n" : "") + std::string("  {\"user_id\": ") + n + ", \"ok\": true}";
    csv += n + ",\"a, " + n + "\",b,1991-01-01\r\n";
    if (i == 2500) csv += "1,2\r\n";  // a column short
  }
  struct Case {
    const char* name;
    std::string text;
    InputFormat format;
  };
  const Case cases[] = {
      {"JSON on one line", long_json_line + "]", InputFormat::json},
      {"JSON on one line, bad at the end", long_json_line + ",{\"x\":tru}]", InputFormat::json},
      {"JSON on lines, text after the array", json_lines + "\n]\n x", InputFormat::json},
      {"JSON after a byte order mark, bad on line 1", "\xEF\xBB\xBF[{\"a\":\"\u00e9\",b}]",
       InputFormat::json},
      {"CSV with a repeated column and a short row", csv, InputFormat::csv},
      {"CSV without a header", "", InputFormat::csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> header;
    std::vector<TableRow> rows;
    std::vector<InputProblem> problems;
    read_table(std::string_view(c.text), c.format, header, rows, problems);
    const std::string whole = table_transcript(header, rows, problems);

    std::istringstream in(c.text);
    std::vector<std::string> stream_header;
    std::vector<TableRow> stream_rows;
    std::vector<InputProblem> stream_problems;
    EXPECT_TRUE(read_table(
        in, c.format, stream_header, [&](const TableRow& row) { stream_rows.push_back(row); },
        stream_problems));
    if (c.format == InputFormat::json && !stream_problems.empty()) stream_rows.clear();
    EXPECT_EQ(table_transcript(stream_header, stream_rows, stream_problems), whole);
  }
}

// The reader fills the cells of an object into those of the object before it while the names
// follow one another the same way; objects that leave that order, stop short, go on further or
// repeat a name must read as they always did.
TEST(JsonTable, ObjectsOfOtherMembersReadAsTheyAre) {
  struct Case {
    const char* name;
    std::string json;
    std::string expected;
  };
  const Case cases[] = {
      {"same, fewer, more, reordered, nested, empty",
       "[{\"a\":1,\"b\":\"x\"},\n{\"a\":2,\"b\":\"y\"},\n{\"a\":3},\n{\"a\":4,\"b\":\"z\",\"c\":null},\n"
       "{\"b\":\"w\",\"a\":5},\n{\"b\":\"v\",\"a\":6,\"d\":[true,{\"e\":7}]},\n{},\n{\"b\":\"u\",\"a\":8}]",
       "header:\n"
       "1: a=1@1,7/1 b=x@1,13/0\n"
       "2: a=2@2,6/1 b=y@2,12/0\n"
       "3: a=3@3,6/1\n"
       "4: a=4@4,6/1 b=z@4,12/0 c=null@4,20/3\n"
       "5: a=5@5,14/1 b=w@5,6/0\n"
       "6: a=6@6,14/1 b=v@6,6/0 d_1=true@6,21/2 d_2_e=7@6,31/1\n"
       "7:\n"
       "8: a=8@8,14/1 b=u@8,6/0\n"},
      {"names escaped, longer, spaced, quoted",
       "[{\"ab\":1,\"a\\\"b\":2,\"c\":3},\n{\"a\\u0062\":4,\"a\\\"b\":5,\"cd\":6},\n"
       "{\"ab\" :7,\"a\\\"b\": 8,\"cd\"\t:9}]",
       "header:\n"
       "1: a\"b=2@1,17/1 ab=1@1,8/1 c=3@1,23/1\n"
       "2: a\"b=5@2,21/1 ab=4@2,12/1 cd=6@2,28/1\n"
       "3: a\"b=8@3,18/1 ab=7@3,8/1 cd=9@3,26/1\n"},
      {"a name twice after the names of the object before",
       "[{\"a\":1,\"b\":2},{\"a\":1,\"b\":2,\"a\":3}]",
       "header:\nproblem 1,33 a is given twice\n"},
      {"a name twice where the object before had another",
       "[{\"a\":1,\"b\":2},{\"a\":1,\"a\":3}]", "header:\nproblem 1,27 a is given twice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> header;
    std::vector<TableRow> rows;
    std::vector<InputProblem> problems;
    read_table(std::string_view(c.json), InputFormat::json, header, rows, problems);
    EXPECT_EQ(table_transcript(header, rows, problems), c.expected);
  }
}

// An object written as the one before it, flat and without space, is read by a shorter way;
// whatever an object holds, it must read as it reads with no object before it: the same
// cells, lines, columns and problems. Each object is read alone at the same place, the objects
// before it blanked out.
TEST(JsonTable, ObjectsReadAsTheyReadAlone) {
  const std::string plain = "{\"user_id\":7,\"date\":\"1991-01-21\",\"time\":-0.5e+3,\"amount\":0}";
  std::vector<std::string> long_line(1200, plain);  // past the reader's first blocks
  struct Case {
    const char* name;
    std::vector<std::string> objects;
    const char* between;
  };
  const Case cases[] = {
      {"alike, then each way of leaving the shape",
       {plain,
        plain,
        "{\"user_id\":8,\"date\":\"\u00e9t\u00e9\",\"time\":1E9,\"amount\":12.25}",
        "{\"user_id\": 9,\"date\":\"x\",\"time\":1,\"amount\":2}",
        "{\"user_id\":9,\"date\":\"a\\\"b\",\"time\":1,\"amount\":2}",
        plain,
        "{\"user_id\":9,\"date\":\"\\u00e9\\\\\",\"time\":1,\"amount\":2}",
        plain,
        "{\"user_id\":9,\"date\":\"x\",\"time\":true,\"amount\":null}",
        plain,
        "{\"user_id\":9,\"date\":\"x\",\"time\":1,\n\"amount\":2}",
        plain,
        "{\"user_id\":9,\"date\":\"x\",\"time\":[1],\"amount\":2}",
        plain,
        "{\"user_id\":9,\"date\":\"x\",\"amount\":2,\"time\":1}",
        plain,
        "{\"user_id\":9,\"date\":\"x\",\"time\":1}",
        plain,
        "{\"user_id\":9,\"date\":\"x\",\"time\":1,\"amount\":2,\"more\":3}",
        plain},
       ",\n"},
      {"a leading zero", {plain, "{\"user_id\":01,\"date\":\"x\",\"time\":1,\"amount\":2}"}, ",\n"},
      {"a point without digits",
       {plain, "{\"user_id\":1.,\"date\":\"x\",\"time\":1,\"amount\":2}"},
       ",\n"},
      {"a bare minus", {plain, "{\"user_id\":-,\"date\":\"x\",\"time\":1,\"amount\":2}"}, ",\n"},
      {"an exponent without digits",
       {plain, "{\"user_id\":1e+,\"date\":\"x\",\"time\":1,\"amount\":2}"},
       ",\n"},
      {"a tab inside a string",
       {plain, "{\"user_id\":1,\"date\":\"a\tb\",\"time\":1,\"amount\":2}"},
       ",\n"},
      {"a name twice", {plain, "{\"user_id\":1,\"user_id\":2,\"time\":1,\"amount\":2}"}, ",\n"},
      {"cut short at the end", {plain, "{\"user_id\":1,\"date\":\"x\",\"ti"}, ",\n"},
      {"alike on one long line", long_line, ","},
  };
  const auto read = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> header;
    std::vector<TableRow> rows;
    std::vector<InputProblem> problems;
    EXPECT_TRUE(read_table(
        in, InputFormat::json, header, [&](const TableRow& row) { rows.push_back(row); },
        problems));
    return std::pair{rows, problems};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole = "[";
    std::vector<TableRow> alone_rows;
    std::vector<InputProblem> alone_problems;
    for (std::size_t i = 0; i < c.objects.size() && alone_problems.empty(); ++i) {
      if (i > 0) whole += c.between;
      std::string blanked = whole;
      for (std::size_t k = 1; k < blanked.size(); ++k) {
        if (blanked[k] != '\n') blanked[k] = ' ';
      }
      const bool last = i + 1 == c.objects.size();
      auto [rows, problems] = read(blanked + c.objects[i] + (last ? "]" : ""));
      if (!last && problems.size() == 1 && problems[0].reason == "expected , or ] after an object")
        problems.clear();  // the object alone, read well, ends where the array does not
      alone_rows.insert(alone_rows.end(), rows.begin(), rows.end());
      alone_problems = problems;
      whole += c.objects[i];
    }
    whole += "]";
    const auto [rows, problems] = read(whole);
    EXPECT_EQ(table_transcript({}, rows, problems),
              table_transcript({}, alone_rows, alone_problems));
  }
}

}  // namespace
}  // namespace kelv::formats
