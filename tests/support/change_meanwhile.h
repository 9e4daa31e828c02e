// Another copy's change made while a screen waits for a key: at the first key read at which
// the moment has come, the change runs in a child process as a change of its own (one
// transaction, committed).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "data/transaction.h"
#include "support/change_harness.h"
#include "support/screen_recorder.h"

namespace kelv::testing {

class ChangeMeanwhile {
 public:
  // `console` must outlive this object's use; `now` tells at a key read whether the moment has
  // come.
  ChangeMeanwhile(RecordingConsole& console, std::function<bool()> now,
                  std::function<void()> change)
      : now_(std::move(now)), change_(std::move(change)) {
    console.on_read = [this] {
      if (ran_ || !now_()) return;
      ran_ = true;
      EXPECT_EQ(in_child([this] {
                  data::Transaction tx;
                  change_();
                  tx.commit();
                }),
                0);
    };
  }
  ChangeMeanwhile(const ChangeMeanwhile&) = delete;
  ChangeMeanwhile& operator=(const ChangeMeanwhile&) = delete;

  // Whether the moment came and the change was made.
  bool ran() const { return ran_; }

 private:
  std::function<bool()> now_;
  std::function<void()> change_;
  bool ran_ = false;
};

// The moment a screen waits for a key with its cursor at column, row.
inline std::function<bool()> cursor_at(const RecordingConsole& console, int column, int row) {
  return [&console, column, row] {
    const ui::Screen& s = console.screen();
    return s.cursor_column == column && s.cursor_row == row;
  };
}

}  // namespace kelv::testing
