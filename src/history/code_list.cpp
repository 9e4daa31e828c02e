/*
 * Shows the exercise codes as a table on three screens and lets the user page through them. Each
 * line comes from code_list_line, which joins the catalogue's name for the code with the marks set
 * for it in kMarks. run_code_list makes each page a form step: the step draws its page, asks one
 * question and turns the answer into a move. The steps share a direction flag, which settles what
 * the middle page asks.
 */
#include "history/code_list.h"

#include <array>
#include <string_view>

#include "scoring/catalogue.h"
#include "ui/toolkit.h"

namespace kelv::history {

namespace {

// Field columns (1-based) of the marks, in heading order.
enum Mark : unsigned {
  kTime = 1u << 0,
  kDist = 1u << 1,
  kLoad = 1u << 2,
  kMph = 1u << 3,
  kStepsMin = 1u << 4,
  kTotalSteps = 1u << 5,
  kElev = 1u << 6,
  kCount = 1u << 7,  // HOLES/ARROWS/GAMES/MATCHES
};
// Entry i is the column for bit i of Mark, so the two must stay in the same order. The columns
// must also rise, because a line is only ever extended to the right.
constexpr std::array<int, 8> kMarkColumns = {33, 38, 43, 48, 53, 58, 63, 73};

// The list's own marks: rowing (14) shows TIME only, though its distance is asked too.
constexpr std::array<unsigned, 49> kMarks = {{
    kTime | kDist,         // 1
    kTime | kDist,         // 2
    kTime | kDist,         // 3
    kTime,                 // 4
    kTime,                 // 5
    kTime | kCount,        // 6
    kTime,                 // 7
    kTime | kStepsMin,     // 8
    kTime | kMph,          // 9
    kTime | kLoad,         // 10
    kTime | kTotalSteps,   // 11
    kTime | kStepsMin,     // 12
    kCount,                // 13
    kTime,                 // 14
    kTime | kCount,        // 15
    kTime | kCount,        // 16
    kTime | kCount,        // 17
    kTime | kCount,        // 18
    kTime,                 // 19
    kTime,                 // 20
    kTime | kDist,         // 21
    kTime | kDist,         // 22
    kTime,                 // 23
    kTime,                 // 24
    kTime,                 // 25
    kTime,                 // 26
    kTime,                 // 27
    kTime | kMph | kElev,  // 28
    kTime,                 // 29
    kTime,                 // 30
    kTime,                 // 31
    kTime,                 // 32
    kTime | kLoad,         // 33
    kTime | kLoad,         // 34
    kTime | kCount,        // 35
    kTime,                 // 36
    kTime,                 // 37
    kTime | kCount,        // 38
    kTime | kDist,         // 39
    kTime,                 // 40
    kTime,                 // 41
    kTime,                 // 42
    kTime,                 // 43
    kTime,                 // 44
    kTime | kCount,        // 45
    kTime,                 // 46
    kTime,                 // 47
    kTime | kCount,        // 48
    kTime,                 // 49
}};

}  // namespace

std::string code_list_line(int code) {
  // The code is not checked, so the caller must keep to 1..49.
  const unsigned marks = kMarks[static_cast<std::size_t>(code - 1)];
  std::string text(scoring::catalogue(code).code_list_name);
  // Pads a short name and cuts a long one to 25 characters, which puts the DATE mark in column 26
  // and the code in 29 and 30 under their headings.
  text.resize(25, ' ');
  text += "*  ";
  // Always two digits: code 7 gives "07".
  text += static_cast<char>('0' + code / 10);
  text += static_cast<char>('0' + code % 10);
  for (std::size_t i = 0; i < kMarkColumns.size(); ++i) {
    if ((marks & (1u << i)) == 0) continue;
    // For TIME in column 33 the index is 32: the 30 characters so far get two blanks, then the
    // mark.
    const std::size_t index = static_cast<std::size_t>(kMarkColumns[i] - 1);
    if (text.size() < index) text.resize(index, ' ');
    text += '*';
  }
  return text;
}

namespace {

// Page n runs from entry n-1 up to, but not including, entry n: codes 1-19, 20-38 and 39-49. The
// closing 50 only ends the last page. With the first line on row 4, the longest page ends on row
// 22.
constexpr int kPageFirstCode[] = {1, 20, 39, 50};
constexpr int kFirstLineRow = 4;

constexpr std::array<ui::Label, 3> kHeadings{{
    {30, 1, "KELVORAN PELTRANOVIX"},
    {1, 2, "                              AEROBIC CODE LIST  STEPS TOTAL      HOLES/ARROWS/"},
    {1, 3, "EXERCISE               DATE CD TIME DIST LOAD MPH /MIN STEPS ELEV GAMES/MATCHES"},
}};

// The question and its answer after it, one blank between.
constexpr ui::Place kQuestion{4, 24, 0};
constexpr std::string_view kNextQuestion = "NEXT SCREEN (Y) ?";
constexpr std::string_view kPreviousQuestion = "PREVIOUS SCREEN (Y) ?";

void show_page(int page) {
  ui::clear_screen();
  ui::draw_labels(kHeadings);
  int row = kFirstLineRow;
  for (int code = kPageFirstCode[page - 1]; code < kPageFirstCode[page]; ++code) {
    ui::write_at(1, row++, code_list_line(code));
  }
}

enum class Answer { yes, no, leave };

Answer ask(std::string_view question) {
  ui::write_label(kQuestion.column, kQuestion.row, question);
  bool yes = true;
  // The 17 characters of the NEXT question put the answer 18 columns after the question's start.
  const int answer_column = kQuestion.column + static_cast<int>(question.size()) + 1;
  if (ui::yes_no_field(answer_column, kQuestion.row, yes) == ui::Key::Esc) return Answer::leave;
  return yes ? Answer::yes : Answer::no;
}

}  // namespace

// The pages are the steps. The middle page asks for the screen in the direction it was reached
// from.
void run_code_list() {
  constexpr int kPages = 3;
  // Held by reference in all three steps, so it has to outlive run_form; the page number is copied
  // into each step.
  bool forwards = true;
  const auto page = [&forwards](int n) {
    return ui::FormStep{[&forwards, n] {
      show_page(n);
      // Page 1 asks for the next screen and page 3 for the previous one, whatever the direction.
      const bool asks_next = n == 1 || (n < kPages && forwards);
      // On page 2 reached from page 3, asks_next is false: yes then differs from it and moves
      // back, while no equals it and moves on to page 3.
      const Answer answer = ask(asks_next ? kNextQuestion : kPreviousQuestion);
      if (answer == Answer::leave) return ui::Move::leave;
      // Yes goes the way the question names, no the other way; no on the first page ends the
      // list, and no on the last one runs off its end.
      const ui::Move move = (answer == Answer::yes) == asks_next ? ui::Move::next : ui::Move::back;
      if (move == ui::Move::back && n == 1) return ui::Move::finish;
      // Set before the move is returned, so that the page shown next already sees the new
      // direction.
      forwards = move == ui::Move::next;
      return move;
    }};
  };
  const ui::FormStep steps[] = {page(1), page(2), page(3)};
  ui::run_form(steps);
  ui::clear_screen();
}

}  // namespace kelv::history
