#include "history/code_list.h"

#include <array>
#include <string_view>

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

struct CodeLine {
  std::string_view name;
  unsigned marks;
};

// The list's own marks: rowing (14) shows TIME only, though its distance is asked too.
constexpr std::array<CodeLine, 49> kLines = {{
    {"walking/jogging/running", kTime | kDist},   // 1
    {"cycling- outdoors", kTime | kDist},         // 2
    {"swimming", kTime | kDist},                  // 3
    {"hockey/lacrosse", kTime},                   // 4
    {"soccer", kTime},                            // 5
    {"handball/squash/racqtbl", kTime | kCount},  // 6
    {"basketball", kTime},                        // 7
    {"stationary running", kTime | kStepsMin},    // 8
    {"stat. cycling- scrw dwn", kTime | kMph},    // 9
    {"stat. cycling- calibrtd", kTime | kLoad},   // 10
    {"stair climbing", kTime | kTotalSteps},      // 11
    {"rope skipping", kTime | kStepsMin},         // 12
    {"golf", kCount},                             // 13
    {"rowing", kTime},                            // 14
    {"tennis- singles", kTime | kCount},          // 15
    {"tennis- doubles", kTime | kCount},          // 16
    {"badminton- singles", kTime | kCount},       // 17
    {"badminton- doubles", kTime | kCount},       // 18
    {"snow skiing downhill", kTime},              // 19
    {"water skiing", kTime},                      // 20
    {"cross country skiing", kTime | kDist},      // 21
    {"skating- ice/roller", kTime | kDist},       // 22
    {"volleyball", kTime},                        // 23
    {"fencing", kTime},                           // 24
    {"football/rugby", kTime},                    // 25
    {"wrestling", kTime},                         // 26
    {"calisthenics", kTime},                      // 27
    {"treadmill", kTime | kMph | kElev},          // 28
    {"circuit wgt training", kTime},              // 29
    {"circuit wgt- super", kTime},                // 30
    {"minitrampoline", kTime},                    // 31
    {"aerobic classes/dancing", kTime},           // 32
    {"Air-Dyne Ergometer arms", kTime | kLoad},   // 33
    {"Air-Dyne Ergo arms/legs", kTime | kLoad},   // 34
    {"archery", kTime | kCount},                  // 35
    {"back packing", kTime},                      // 36
    {"baseball/softball", kTime},                 // 37
    {"bowling", kTime | kCount},                  // 38
    {"canoe/kayak", kTime | kDist},               // 39
    {"climbing", kTime},                          // 40
    {"horseback riding", kTime},                  // 41
    {"gymnastics", kTime},                        // 42
    {"judo/karate/tae kwon do", kTime},           // 43
    {"orienteering", kTime},                      // 44
    {"rifle", kTime | kCount},                    // 45
    {"sailing", kTime},                           // 46
    {"scuba/skin diving", kTime},                 // 47
    {"skeet/trap shooting", kTime | kCount},      // 48
    {"table tennis", kTime},                      // 49
}};

}  // namespace

std::string code_list_line(int code) {
  const CodeLine& line = kLines[static_cast<std::size_t>(code - 1)];
  std::string text(line.name);
  text.resize(25, ' ');
  text += "*  ";
  text += static_cast<char>('0' + code / 10);
  text += static_cast<char>('0' + code % 10);
  for (std::size_t i = 0; i < kMarkColumns.size(); ++i) {
    if ((line.marks & (1u << i)) == 0) continue;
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
