#include "history/code_list.h"

#include <array>
#include <string_view>

#include "scoring/catalogue.h"
#include "ui/toolkit.h"

namespace kelv::history {

namespace {

// The column (1-based) of each field's mark, in heading order; HOLES/ARROWS/GAMES/MATCHES
// share the last.
struct MarkColumn {
  scoring::Field field;
  int column;
};
constexpr std::array<MarkColumn, 10> kMarkColumns{{
    {scoring::Field::time, 33},
    {scoring::Field::distance, 38},
    {scoring::Field::load, 43},
    {scoring::Field::mph, 48},
    {scoring::Field::steps_per_min, 53},
    {scoring::Field::total_steps, 58},
    {scoring::Field::elev_factor, 63},
    {scoring::Field::holes, 73},
    {scoring::Field::arrows_rounds_targets, 73},
    {scoring::Field::games_sets_matches, 73},
}};

int mark_column(scoring::Field field) {
  for (const MarkColumn& m : kMarkColumns) {
    if (m.field == field) return m.column;
  }
  return 0;
}

}  // namespace

std::string code_list_line(int code) {
  const scoring::CatalogueEntry& entry = scoring::catalogue(code);
  std::string text(entry.code_list_name);
  text.resize(25, ' ');
  text += "*  ";
  text += static_cast<char>('0' + code / 10);
  text += static_cast<char>('0' + code % 10);
  for (const scoring::Field field : scoring::field_sequence(code)) {
    if (field == entry.amount_field && !entry.lists_amount) continue;
    const std::size_t index = static_cast<std::size_t>(mark_column(field) - 1);
    if (text.size() < index) text.resize(index, ' ');
    text += '*';
  }
  return text;
}

namespace {

constexpr int kPageFirstCode[] = {scoring::kFirstCode, 20, 39, scoring::kLastCode + 1};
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
