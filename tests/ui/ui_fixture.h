// A toolkit installed over a recording console and an in-memory printer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_recorder.h"
#include "ui/toolkit.h"

namespace kelv::ui::test {

struct UiFixture : ::testing::Test {
  void start(std::vector<Key> keys, bool colour = true) {
    console = kelv::testing::RecordingConsole(std::move(keys), colour);
    install(console, printer);
  }
  std::string row(int r) const { return screen().row_text(r); }
  // Row r from column c, as many characters as `expected` has.
  std::string at(int c, int r, std::size_t length) const {
    return kelv::testing::text_at(screen(), c, r, length);
  }
  // Every distinct non-blank text that stood on row r on the screens presented.
  std::vector<std::string> seen_on_row(int r) const {
    return kelv::testing::seen_on_row(console.presented, r, false);
  }

  kelv::testing::RecordingConsole console;
  MemoryPrinter printer;
};

}  // namespace kelv::ui::test
