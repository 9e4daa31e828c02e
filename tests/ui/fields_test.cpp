/*
 * Runs the input fields of the UI toolkit on scripted keys and checks what they leave behind. A
 * test gives start a key list, calls a field with a variable passed by reference, then compares
 * the variable, the return value and the screen. A scripted refusal of a number takes three parts:
 * the bad entry with Enter, a space that dismisses the message on row 25, and the new entry.
 * Against a highest of 5, 12 is refused this way and the following 3 accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"
#include "values/real6.h"

namespace kelv::ui::test {
namespace {

const std::string kInvalid = "Invalid number - press any key to resume";
// Takes the limits as text because the message must match digit for digit what the field prints,
// such as 0.5 and 2.5 for a real field.
std::string range(const std::string& low, const std::string& high) {
  return "Error value must be in the range " + low + " to " + high + " - press any key to resume";
}

// One run of integer_field: initial is the value before the call, expected the value after it, end
// the returned key. Where Esc ends the field, expected equals initial despite the typed digit.
struct IntegerCase {
  const char* name;
  std::vector<Key> keys;
  int initial, lowest, highest;
  int expected;
  Key end;
  std::vector<std::string> messages;  // what stood on row 25, in order
};

using Fields = UiFixture;

TEST_F(Fields, IntegerFieldRules) {
  // A nonzero value starts as editable text with the cursor behind it: 7 and a typed 3 give 73,
  // and 17 less one character plus 4 gives 14. Zero starts as an empty field. Enter on it yields
  // 0, which is still checked, so limits of 1 to 49 refuse it.
  const IntegerCase cases[] = {
      {"typed value", script("12\r"), 0, 0, 99, 12, Key::Enter, {}},
      {"Enter on empty keeps value 0", script("\r"), 0, 0, 5, 0, Key::Enter, {}},
      {"default kept by Enter", script("\r"), 7, 0, 99, 7, Key::Enter, {}},
      {"typing appends to the default", script("3\r"), 7, 0, 999, 73, Key::Enter, {}},
      {"backspace edits the default",
       script({Key::Backspace, "4\r"}),
       17,
       0,
       99,
       14,
       Key::Enter,
       {}},
      {"Down accepts", script({"5", Key::Down}), 0, 0, 9, 5, Key::Down, {}},
      {"Up accepts", script({"5", Key::Up}), 0, 0, 9, 5, Key::Up, {}},
      {"Esc keeps the old value", script({"5", Key::Esc}), 3, 0, 9, 3, Key::Esc, {}},
      {"not a number, asked again", script("1x\r 4\r"), 0, 0, 99, 4, Key::Enter, {kInvalid}},
      {"above highest, asked again", script("12\r 3\r"), 0, 0, 5, 3, Key::Enter, {range("0", "5")}},
      {"below lowest", script("-2\r 1\r"), 0, 0, 5, 1, Key::Enter, {range("0", "5")}},
      {"empty field with a value out of range is refused",
       script("\r 2\r"),
       0,
       1,
       49,
       2,
       Key::Enter,
       {range("1", "49")}},
      {"N = 0 accepts only 0", script("1\r \r"), 0, 0, 0, 0, Key::Enter, {range("0", "0")}},
      {"width limits typing", script("12345\r"), 0, 0, kNoUpperLimit, 123, Key::Enter, {}},
      {"sign alone is no number", script("-\r 1\r"), 0, 0, 9, 1, Key::Enter, {kInvalid}},
      {"a default wider than the field is kept by Enter",
       script("\r"),
       1234,
       0,
       9999,
       1234,
       Key::Enter,
       {}},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    int value = c.initial;
    Key end = integer_field(10, 23, 3, value, c.lowest, c.highest);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(seen_on_row(25), c.messages);
    // A key left over would mean that the field ended early or that a refusal did not take its
    // resume key.
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

TEST_F(Fields, UserIdFieldAsksAgainOnUpAndHoldsThreeDigits) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // Sets the highest ID: with 2 users, 3 is refused. With 1500 users the three-digit width is
    // the tighter limit, so 999 passes.
    long users;
    // The expected return value. It is false for 0 and for Esc, and the ID is then 0 even if a
    // digit was typed.
    bool given;
    int id;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"an ID, shown in 3", script("7\r"), 12, true, 7, {}},
      {"two digits", script("12\r"), 12, true, 12, {}},
      {"past the last user", script("3\r 2\r"), 2, true, 2, {range("0", "2")}},
      {"more users than three digits hold", script("999\r"), 1500, true, 999, {}},
      {"Up asks again", script({"5", Key::Up, "\r"}), 9, true, 5, {}},
      {"0 ends", script("0\r"), 9, false, 0, {}},
      {"Esc ends", script({"4", Key::Esc}), 9, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    int id = 0;
    EXPECT_EQ(user_id_field(9, 5, id, c.users), c.given);
    EXPECT_EQ(id, c.id);
    if (c.given) {
      const std::string digits = std::to_string(c.id);
      // The ID ends right-aligned in three cells, so 7 has two blanks before it. The subtraction
      // is unsigned and would wrap for a longer number, so expected IDs must stay at 999 or below.
      EXPECT_EQ(at(9, 5, 3), std::string(3 - digits.size(), ' ') + digits);
    }
    EXPECT_EQ(seen_on_row(25), c.messages);
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

TEST_F(Fields, RefusalRingsAndPutsRow25Back) {
  // The x is refused once, the space resumes, and Enter on the empty field accepts 0.
  start(script("x\r \r"));
  write_at(1, 25, "bottom line");
  int value = 0;
  integer_field(10, 23, 3, value, 0, 9);
  EXPECT_EQ(console.bell_count(), 1);
  EXPECT_EQ(at(1, 25, 11), "bottom line");
}

TEST_F(Fields, NumberFieldShowsValueAsDefaultAndZeroAsEmpty) {
  start(script("\x1b\x1b"));
  // The marks show how far a field writes: width 3 must leave column 4 alone. The second call must
  // also blank the 7 drawn by the first.
  write_at(1, 5, "##########");
  int seven = 7;
  integer_field(1, 5, 3, seven, 0, 99);
  EXPECT_EQ(at(1, 5, 4), "7  #");
  int zero = 0;
  integer_field(1, 5, 3, zero, 0, 99);
  EXPECT_EQ(at(1, 5, 4), "   #");
}

struct RealCase {
  const char* name;
  std::vector<Key> keys;
  double initial, lowest, highest;
  double expected;
  std::vector<std::string> messages;
};

TEST_F(Fields, RealFieldRules) {
  // Values are compared exactly, so 26.1, which has no exact binary form, goes through
  // values::stored, while 0.5 needs no such step. With kNoUpperLimit, the refusal still names an
  // upper end, 99999999.
  const RealCase cases[] = {
      {"decimal stored as Real6", script("26.1\r"), 0, 0, kNoUpperLimit, values::stored(26.1), {}},
      {"leading point", script(".5\r"), 0, 0, 10, 0.5, {}},
      {"default kept exactly", script("\r"), values::stored(2.3), 0, 10, values::stored(2.3), {}},
      {"two points refused", script("1.2.3\r 1\r"), 0, 0, 10, 1, {kInvalid}},
      {"exponent refused", script("1e3\r 1\r"), 0, 0, kNoUpperLimit, 1, {kInvalid}},
      {"above highest", script("10.5\r 10\r"), 0, 0, 10, 10, {range("0", "10")}},
      {"fractional limit in the message", script("3\r 1\r"), 0, 0.5, 2.5, 1, {range("0.5", "2.5")}},
      {"no upper limit", script("99999999\r"), 0, 0, kNoUpperLimit, 99999999, {}},
      {"negative refused", script("-1\r 5\r"), 0, 0, kNoUpperLimit, 5, {range("0", "99999999")}},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    double value = c.initial;
    EXPECT_EQ(real_field(19, 9, 8, value, c.lowest, c.highest), Key::Enter);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(seen_on_row(25), c.messages);
  }
}

TEST_F(Fields, RealDefaultShowsTheDecimalNotTheStoredDigits) {
  start(script("\x1b"));
  double value = values::stored(26.1);
  real_field(19, 9, 8, value, 0, kNoUpperLimit);
  EXPECT_EQ(at(19, 9, 8), "26.1    ");
}

struct TextCase {
  const char* name;
  // True starts the cursor on the first character. The first typed key then replaces the whole
  // text, and Backspace or Delete empties it, unless the cursor was moved before.
  bool from_first;
  std::vector<Key> keys;
  std::string initial;
  std::string expected;
  Key end;
};

TEST_F(Fields, TextFieldEditing) {
  // Two traces: Right steps past the a of ab, so x is inserted and gives axb. Home and Delete turn
  // abc into bc, Z goes in front, and End puts the ! last.
  const TextCase cases[] = {
      {"appends after the text", false, script("45\r"), "123", "12345", Key::Enter},
      {"from the first character the first key replaces", true, script("0101\r"), "123199", "0101",
       Key::Enter},
      {"from the first character Enter keeps", true, script("\r"), "123199", "123199", Key::Enter},
      {"moving first cancels the replace", true, script({Key::Right, "x\r"}), "ab", "axb",
       Key::Enter},
      {"from the first character Backspace clears", true, script({Key::Backspace, "7\r"}), "150",
       "7", Key::Enter},
      {"from the first character Delete clears", true, script({Key::Delete, "\r"}), "150", "",
       Key::Enter},
      {"Backspace at the end takes one", false, script({Key::Backspace, Key::Backspace, "\r"}),
       "150", "1", Key::Enter},
      {"width", false, script("abcdefgh\r"), "", "abcdef", Key::Enter},
      {"delete and home", false, script({Key::Home, Key::Delete, "Z", Key::End, "!\r"}), "abc",
       "Zbc!", Key::Enter},
      {"Up returns the text", false, script({"x", Key::Up}), "", "x", Key::Up},
      {"Esc keeps the old text", false, script({"x", Key::Esc}), "old", "old", Key::Esc},
      {"8-bit characters",
       false,
       {Key::ch(static_cast<std::uint8_t>(130)), Key::Enter},
       "",
       "\x82",
       Key::Enter},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    // Set for false as well, because the option outlasts a field and a case must not depend on the
    // one before.
    set_start_at_first_character(c.from_first);
    std::string value = c.initial;
    EXPECT_EQ(text_field(19, 7, 6, value), c.end);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(Fields, FirstCharacterOptionStaysOnAndReachesNumberFields) {
  start(script("5\r"));
  set_start_at_first_character(true);
  // With the option off, 5 would be appended, and 425 would be refused against the limit of 99.
  int value = 42;
  integer_field(1, 1, 3, value, 0, 99);
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(start_at_first_character());
}

TEST_F(Fields, MaskedFieldNeverShowsTheText) {
  start(script("Se7\r"));
  std::string password;
  EXPECT_EQ(masked_field(10, 24, 9, password), Key::Enter);
  EXPECT_EQ(password, "Se7");
  // Goes through the presented screens, not only the final one, so that text shown briefly before
  // its mask is caught too.
  for (const Screen& s : console.presented) {
    EXPECT_EQ(s.row_text(24).find("Se"), std::string::npos);
    EXPECT_EQ(s.row_text(24).find('7'), std::string::npos);
  }
  EXPECT_EQ(at(10, 24, 4), "\x0f\x0f\x0f ");
}

TEST_F(Fields, YesNoField) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // The variable before and after the call. Enter, Down and Up store the answer, while Esc after
    // n leaves the preset.
    bool preset, expected;
    Key end;
  };
  const Case cases[] = {
      {"Enter takes the preset yes", script("\r"), true, true, Key::Enter},
      {"Enter takes the preset no", script("\r"), false, false, Key::Enter},
      {"n then Enter", script("n\r"), true, false, Key::Enter},
      {"Y then Down", script({"Y", Key::Down}), false, true, Key::Down},
      {"other keys ignored", script("q7\r"), true, true, Key::Enter},
      {"Up takes the answer", script({"n", Key::Up}), true, false, Key::Up},
      {"Esc keeps the variable", script("n\x1b"), true, true, Key::Esc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    bool value = c.preset;
    EXPECT_EQ(yes_no_field(13, 24, value), c.end);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(Fields, YesNoShowsTheAnswer) {
  start(script("n\r"));
  bool value = true;
  yes_no_field(13, 24, value);
  // row_text is indexed from 0, so 12 is column 13. The first screen still shows the preset,
  // before n takes effect.
  EXPECT_EQ(console.presented.front().row_text(24)[12], 'Y');
  EXPECT_EQ(at(13, 24, 1), "N");
}

TEST_F(Fields, ScriptRunningDryThrowsWithTheScreen) {
  start(script("12"));
  write_at(1, 23, "user ID");
  int value = 0;
  try {
    integer_field(10, 23, 3, value, 0, 5);
    FAIL() << "no throw";
  } catch (const ScriptRanDry& e) {
    // The label fills columns 1 to 7 and the typed 12 starts at column 10, hence the two blanks in
    // the searched text.
    EXPECT_NE(std::string(e.what()).find("user ID  12"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kelv::ui::test
