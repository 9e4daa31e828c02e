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

}  // namespace
}  // namespace kelv::formats
