/*
 * Checks the parts that reports share: asking for the date, confirming the print, choosing from a
 * month bar and printing the page header. The input helpers turn ending keys into outcomes such as
 * next, back and leave. The printing helpers are checked against the exact bytes collected in
 * printer.output, line ends included.
 */
#include "ui/report_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace kelv::ui::test {
namespace {

using ReportFrame = UiFixture;

TEST_F(ReportFrame, ReportDateAcceptsOnlyCalendarDates) {
  struct Case {
    std::string typed;
    bool valid;
  } cases[] = {
      {"022992", true},  {"022900", true},  {"022993", false}, {"023092", false},
      {"043191", false}, {"130191", false}, {"123199", true},  {"1231", false},
  };
  // Dates are typed as month, day and year: 022992 passes because 92 is a leap year, and 022900
  // shows that year 00 counts as one too. A refused date takes no resume key, so the digits of
  // 010101 follow at once.
  for (const Case& c : cases) {
    // An invalid date is asked again, so a valid one follows to end the field.
    start(script(c.typed + "\r" + (c.valid ? "" : "010101\r")));
    std::string field, text;
    EXPECT_EQ(read_report_date(10, 5, field, text), FieldOutcome::next) << c.typed;
    const std::string expected =
        c.valid ? c.typed.substr(0, 2) + "/" + c.typed.substr(2, 2) + "/" + c.typed.substr(4, 2)
                : "01/01/01";
    EXPECT_EQ(text, expected) << c.typed;
    EXPECT_EQ(at(10, 5, 8), expected) << c.typed;
  }
}

TEST_F(ReportFrame, ReportDateUpAndEsc) {
  start(script({Key::Up}));
  // Starts with old text to prove that going back clears it.
  std::string field, text = "stale";
  EXPECT_EQ(read_report_date(10, 5, field, text), FieldOutcome::back);
  EXPECT_EQ(text, "");
  EXPECT_EQ(at(10, 5, 8), "        ");

  start(script({"0229", Key::Up}));  // an unfinished date goes back as none
  field.clear();
  EXPECT_EQ(read_report_date(10, 5, field, text), FieldOutcome::back);
  EXPECT_EQ(field, "");
  EXPECT_EQ(text, "");

  start(script({Key::Esc}));
  // Esc must leave the stored digits alone, whereas Up after an unfinished date empties them.
  field = "123192";
  EXPECT_EQ(read_report_date(10, 5, field, text), FieldOutcome::leave);
  EXPECT_EQ(field, "123192");
}

TEST_F(ReportFrame, ConfirmPrintAnswers) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    PrintAnswer answer;
  } cases[] = {
      {"preset yes", script("\r"), PrintAnswer::print},
      {"no restarts", script("n\r"), PrintAnswer::restart},
      {"Down takes the answer", script({Key::Down}), PrintAnswer::print},
      {"Up goes back", script({"n", Key::Up}), PrintAnswer::back},
      {"Esc leaves", script({Key::Esc}), PrintAnswer::leave},
  };
  for (const Case& c : cases) {
    start(c.keys);
    EXPECT_EQ(confirm_print(), c.answer) << c.name;
    EXPECT_EQ(at(4, 24, 8), "OK (Y) ?") << c.name;
    // Confirming only returns an answer and sends nothing to the printer, even when that answer is
    // print.
    EXPECT_TRUE(printer.output.empty()) << c.name;
  }
}

TEST_F(ReportFrame, PrinterNotReadyAsksAgain) {
  // Both Enters accept the preset yes and meet a printer that is not ready, so the question comes
  // back each time. Esc then ends it.
  start(script("\r\r\x1b"));
  printer.is_ready = false;
  ConfirmLayout layout;
  layout.message_column = 30;
  layout.message_row = 22;
  EXPECT_EQ(confirm_print(layout), PrintAnswer::leave);
  EXPECT_EQ(at(30, 22, 16), "printer error...");
  EXPECT_TRUE(screen().at(30, 22).blink);
  // The blinking message must not change the attributes used afterwards: the text colour is 15
  // again and the prompt does not blink.
  EXPECT_EQ(text_colour(), 15);
  EXPECT_FALSE(screen().at(4, 24).blink);
}

TEST_F(ReportFrame, HeaderLineAndNoDataBoxBytes) {
  start({});
  // The page number starts at 0 and is raised before it is printed, so the two headers show 1 and
  // 2. The first line is 8 + 24 + 20 + 20 + 7 = 79 characters, and a one-digit page number fills
  // column 80.
  PageState page{"12/31/91", 0, 0};
  print_header_first_line(page);
  print_title_line(34, "AEROBIC RANKINGS");
  print_header_rule();
  write_no_data_box();
  print_form_feed_line();
  print_header_first_line(page);
  const std::string line1 =
      "12/31/91" + std::string(24, ' ') + "KELVORAN PELTRANOVIX" + std::string(20, ' ') + "PAGE   ";
  const std::string stars = std::string(20, ' ') + std::string(39, '*');
  EXPECT_EQ(printer.output, line1 + "1\r\n" + std::string(34, ' ') + "AEROBIC RANKINGS\r\n" +
                                std::string(80, '-') + "\r\n\r\n" + stars + "\r\n" +
                                std::string(20, ' ') +
                                "*          No Available Data          *\r\n" + stars +
                                "\r\n\f\r\n" + line1 + "2\r\n");
  EXPECT_EQ(line1.size() + 1, 80u);
  EXPECT_EQ(page.page_number, 2);
}

TEST_F(ReportFrame, ChoiceBarRemembersAndShowsTheChoicePlain) {
  int remembered = 13;  // YEAR, beyond a bar of twelve months
  // The remembered 13 does not fit twelve months, so the bar starts at JAN and two steps right
  // reach 3. MAR has offset 10 and therefore stands at column 11.
  start(script({Key::Right, Key::Right, "\r"}));
  EXPECT_EQ(read_choice_bar(1, 10, kMonthBarOptions, remembered), FieldOutcome::next);
  EXPECT_EQ(remembered, 3);
  EXPECT_EQ(at(11, 10, 3), "MAR");

  start(script({Key::End, "\r"}));
  EXPECT_EQ(read_choice_bar(1, 10, kMonthYearBarOptions, remembered), FieldOutcome::next);
  EXPECT_EQ(remembered, 13);
  EXPECT_EQ(at(61, 10, 4), "YEAR");

  // Left moves off YEAR, but Up goes back without storing that, so 13 remains.
  start(script({Key::Left, Key::Up}));
  EXPECT_EQ(read_choice_bar(1, 10, kMonthYearBarOptions, remembered), FieldOutcome::back);
  EXPECT_EQ(remembered, 13);
  start(script({Key::Esc}));
  EXPECT_EQ(read_choice_bar(1, 10, kMonthYearBarOptions, remembered), FieldOutcome::leave);
}

}  // namespace
}  // namespace kelv::ui::test
