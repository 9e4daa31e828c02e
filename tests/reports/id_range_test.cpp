/*
 * Feeds scripted keys to read_id_range and checks the move it returns, the range it leaves, the
 * bells rung and the text standing in both fields. Each table row goes through run, which installs
 * its own console and printer before the call and gathers an Outcome after it. The test then
 * compares that Outcome with the expected one member by member.
 */
#include "reports/selection_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/printer.h"
#include "ui/scripted_console.h"

namespace kelv::reports {
namespace {

using ui::Key;

// The two screens' pairs: the detail screen's (0 as blanks, no bell) and the award screen's.
constexpr IdRangeFields kQuiet{{15, 13, 3}, {15, 14, 3}, true, false};
constexpr IdRangeFields kRinging{{15, 18, 3}, {15, 19, 3}, false, true};
// Handed over through a callback; an empty or 0 TO that is taken becomes this number, hence the 4
// in the expected ranges and fields.
constexpr int kUsers = 4;

struct Outcome {
  ui::Move move;
  IdRange range;
  int bells = 0;
  std::string from_shown;  // what stands in the fields afterwards
  std::string to_shown;
};

Outcome run(const IdRangeFields& fields, IdRange range, std::vector<Key> keys) {
  ui::ScriptedConsole console(std::move(keys));
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  const ui::Move move = read_id_range(range, fields, [] { return kUsers; });
  // A key left over means the reading ended sooner than the script expects.
  EXPECT_EQ(console.keys_left(), 0u);
  auto shown = [&](const ui::Place& p) {
    // Columns count from 1 but string offsets from 0, so column 1 is offset 0.
    return ui::screen().row_text(p.row).substr(static_cast<std::size_t>(p.column - 1), 3);
  };
  return {move, range, console.bell_count(), shown(fields.from), shown(fields.to)};
}

TEST(ReadIdRange, FieldsOrderAndWhatTheyLeave) {
  using M = ui::Move;
  struct Case {
    const char* name;
    const IdRangeFields& fields;
    // Left as {} this is 0, 0 and not taken, as the Esc row shows by getting it back unchanged.
    IdRange start;
    std::vector<Key> keys;
    Outcome want;
  };
  const Case cases[] = {
      {"Enter on FROM takes every user and passes over TO",
       kQuiet,
       {},
       ui::script("\r"),
       {M::next, {1, kUsers, true}, 0, "  1", "  4"}},
      {"0 in TO is the last user",
       kRinging,
       {},
       ui::script("2\r0\r"),
       {M::next, {2, kUsers, true}, 0, "  2", "  4"}},
      // Enter on the field asked again keeps what it shows: the old, empty TO.
      {"TO below FROM asked again silently as it was",
       kQuiet,
       {},
       ui::script("3\r2\r\r"),
       {M::next, {3, kUsers, true}, 0, "  3", "  4"}},
      {"TO below FROM rings and offers the typed value",
       kRinging,
       {},
       ui::script({"3\r2\r", Key::Esc}),
       {M::leave, {3, 2, false}, 1, "  3", "2  "}},
      {"Up in TO goes to FROM, Up there leaves backwards",
       kQuiet,
       {},
       ui::script({"2\r", Key::Up, Key::Up}),
       {M::back, {2, 0, false}, 0, "  2", "   "}},
      {"the same with 0 shown as it is",
       kRinging,
       {},
       ui::script({"2\r", Key::Up, Key::Up}),
       {M::back, {2, 0, false}, 0, "  2", "  0"}},
      {"a taken pair is come back to at TO",
       kQuiet,
       {2, 3, true},
       ui::script("\r"),
       {M::next, {2, 3, true}, 0, "   ", "  3"}},
      {"Esc in FROM leaves",
       kRinging,
       {},
       ui::script({Key::Esc}),
       {M::leave, {0, 0, false}, 0, "   ", "   "}},
  };
  for (const Case& c : cases) {
    // Puts the row's name on a failure, since the EXPECTs below let the loop go on to later rows.
    SCOPED_TRACE(c.name);
    const Outcome o = run(c.fields, c.start, c.keys);
    EXPECT_EQ(o.move, c.want.move);
    EXPECT_EQ(o.range.from, c.want.range.from);
    EXPECT_EQ(o.range.to, c.want.range.to);
    EXPECT_EQ(o.range.taken, c.want.range.taken);
    EXPECT_EQ(o.bells, c.want.bells);
    EXPECT_EQ(o.from_shown, c.want.from_shown);
    EXPECT_EQ(o.to_shown, c.want.to_shown);
  }
}

}  // namespace
}  // namespace kelv::reports
