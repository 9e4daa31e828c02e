/*
 * Checks how run_form walks a list of steps by the Move that each one returns, and how the ending
 * key of a field becomes such a Move. It also pins down the difference between padded and fitted
 * for text longer than the width. No screen or key script is needed, because the steps are plain
 * callbacks.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace kelv::ui::test {
namespace {

// Steps a, b, c, d; each step takes its moves from the script in turn and records its visit.
struct FormCase {
  const char* name;
  std::string script;   // one letter per ask: n next, b back, a again, l leave, f finish
  std::string skipped;  // the steps passed over
  std::size_t first;
  std::string visits;  // the steps asked, in order
  bool finished;
};

Move move_of(char c) {
  switch (c) {
    case 'n':
      return Move::next;
    case 'b':
      return Move::back;
    case 'a':
      return Move::again;
    case 'l':
      return Move::leave;
    default:
      return Move::finish;
  }
}

TEST(Forms, RunFormWalksTheStepsAsTheyEnd) {
  // With b skipped, the script nbnnn goes from a to c, back over b to a, then on to c and d:
  // acacd. Going back with no earlier step to ask repeats the current one.
  const FormCase cases[] = {
      {"straight through", "nnnn", "", 0, "abcd", true},
      {"back and on again", "nnbnnn", "", 0, "abcbcd", true},
      {"back at the first asks it again", "bnnnn", "", 0, "aabcd", true},
      {"again stays", "nannn", "", 0, "abbcd", true},
      {"leave ends the form", "nl", "", 0, "ab", false},
      {"finish ends it early", "nf", "", 0, "ab", true},
      {"a skipped step is passed over both ways", "nbnnn", "b", 0, "acacd", true},
      {"skipped last steps end the form", "nn", "cd", 0, "ab", true},
      {"a skipped first step", "bnnn", "a", 0, "bbcd", true},
      {"starting at a later step", "bnnn", "", 2, "cbcd", true},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string visits;
    std::size_t next_move = 0;
    std::vector<FormStep> steps;
    for (char name : std::string("abcd")) {
      // The name is captured by value because the loop variable changes, while the visits and the
      // script position are shared by the steps. A spent script answers leave, so a walk that runs
      // too long still ends and fails the comparison.
      steps.push_back({[&, name] {
                         visits += name;
                         return next_move < c.script.size() ? move_of(c.script[next_move++])
                                                            : Move::leave;
                       },
                       [&, name] { return c.skipped.find(name) != std::string::npos; }});
    }
    EXPECT_EQ(run_form(steps, c.first), c.finished);
    EXPECT_EQ(visits, c.visits);
  }
}

TEST(Forms, PaddedKeepsTheWholeTextAndFittedCutsIt) {
  EXPECT_EQ(padded("ab", 4), "ab  ");
  EXPECT_EQ(padded("abcdef", 4), "abcdef");
  EXPECT_EQ(fitted("ab", 4), "ab  ");
  EXPECT_EQ(fitted("abcdef", 4), "abcd");
}

TEST(Forms, AFieldsEndingKeyGivesTheMove) {
  EXPECT_EQ(move_for(Key::Enter), Move::next);
  EXPECT_EQ(move_for(Key::Down), Move::next);
  EXPECT_EQ(move_for(Key::Up), Move::back);
  EXPECT_EQ(move_for(Key::Esc), Move::leave);
}

}  // namespace
}  // namespace kelv::ui::test
