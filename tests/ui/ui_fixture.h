// A toolkit installed over a scripted console and an in-memory printer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/scripted_console.h"
#include "ui/toolkit.h"

namespace kelv::ui::test {

struct UiFixture : ::testing::Test {
  void start(std::vector<Key> keys, bool colour = true) {
    console = ScriptedConsole(std::move(keys), colour);
    console.record_screens(true);
    install(console, printer);
  }
  std::string row(int r) const { return screen().row_text(r); }
  // Row r from column c, as many characters as `expected` has.
  std::string at(int c, int r, std::size_t length) const { return row(r).substr(c - 1, length); }
  // Every distinct non-blank text that stood on row r while a key was awaited.
  std::vector<std::string> seen_on_row(int r) const {
    std::vector<std::string> seen;
    for (const Screen& s : console.history()) {
      std::string text = s.row_text(r);
      text.erase(text.find_last_not_of(' ') + 1);
      if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
    }
    return seen;
  }

  ScriptedConsole console;
  MemoryPrinter printer;
};

}  // namespace kelv::ui::test
