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
  const unsigned marks = kMarks[static_cast<std::size_t>(code - 1)];
  std::string text(scoring::catalogue(code).code_list_name);
  text.resize(25, ' ');
  text += "*  ";
  text += static_cast<char>('0' + code / 10);
  text += static_cast<char>('0' + code % 10);
  for (std::size_t i = 0; i < kMarkColumns.size(); ++i) {
    if ((marks & (1u << i)) == 0) continue;
    const std::size_t index = static_cast<std::size_t>(kMarkColumns[i] - 1);
    if (text.size() < index) text.resize(index, ' ');
    text += '*';
  }
  return text;
}

namespace {

constexpr int kPageFirstCode[] = {1, 20, 39, 50};

void show_page(int page) {
  ui::clear_screen();
  ui::low_intensity();
  ui::write_at(30, 1, "KELVORAN PELTRANOVIX");
  ui::write_at(1, 2,
               "                              AEROBIC CODE LIST  STEPS TOTAL      HOLES/ARROWS/");
  ui::write_at(1, 3,
               "EXERCISE               DATE CD TIME DIST LOAD MPH /MIN STEPS ELEV GAMES/MATCHES");
  ui::high_intensity();
  int row = 4;
  for (int code = kPageFirstCode[page - 1]; code < kPageFirstCode[page]; ++code) {
    ui::write_at(1, row++, code_list_line(code));
  }
}

enum class Answer { yes, no, leave };

Answer ask(std::string_view prompt, int field_column) {
  ui::low_intensity();
  ui::write_at(4, 24, prompt);
  ui::high_intensity();
  bool yes = true;
  if (ui::yes_no_field(field_column, 24, yes) == ui::Key::Esc) return Answer::leave;
  return yes ? Answer::yes : Answer::no;
}

Answer ask_next() {
  return ask("NEXT SCREEN (Y) ?", 22);
}
Answer ask_previous() {
  return ask("PREVIOUS SCREEN (Y) ?", 26);
}

}  // namespace

void run_code_list() {
  enum class Step { first, second_forwards, second_backwards, third, done };
  Step step = Step::first;
  while (step != Step::done) {
    Answer answer = Answer::leave;
    switch (step) {
      case Step::first:
        show_page(1);
        answer = ask_next();
        step = answer == Answer::yes ? Step::second_forwards : Step::done;
        break;
      case Step::second_forwards:
        show_page(2);
        answer = ask_next();
        step = answer == Answer::yes ? Step::third : Step::first;
        break;
      case Step::second_backwards:
        show_page(2);
        answer = ask_previous();
        step = answer == Answer::yes ? Step::first : Step::third;
        break;
      case Step::third:
        show_page(3);
        answer = ask_previous();
        step = answer == Answer::yes ? Step::second_backwards : Step::done;
        break;
      case Step::done:
        break;
    }
    if (answer == Answer::leave) step = Step::done;
  }
  ui::clear_screen();
}

}  // namespace kelv::history
