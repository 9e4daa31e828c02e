// How the commands read a user's entries: the history file opened read-only, its records from
// 1 on (record 0 is the header) in file order or back from the last, in runs so that a large
// file costs few reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::tools {

// Nothing when the file does not open (a deleted user has none), with the reason in `error`.
std::optional<data::RecordFile> open_history(const std::string& dir, int user,
                                             int* error = nullptr);

// Runs of at most `run` entries: `place(count)` gives where a run's records go, back to back,
// and `take(first, count)` gets them once read.
template <class Place, class Take>
void read_entry_runs(data::RecordFile& history, long run, Place&& place, Take&& take) {
  const long n = history.count();
  for (long k = 1; k < n; k += run) {
    const long count = std::min(run, n - k);
    history.read_run(k, place(count), count);
    take(k, count);
  }
}

// visit(k, bytes) for each entry: its record number and its kSize bytes.
template <class Visit>
void for_each_entry(data::RecordFile& history, Visit&& visit) {
  constexpr long kRun = 4096;
  constexpr std::size_t kSize = data::HistoryRecord::kSize;
  std::vector<std::uint8_t> bytes;
  read_entry_runs(
      history, kRun,
      [&](long count) {
        bytes.resize(static_cast<std::size_t>(count) * kSize);
        return bytes.data();
      },
      [&](long first, long count) {
        for (long i = 0; i < count; ++i) visit(first + i, bytes.data() + i * kSize);
      });
}

// visit(k, bytes) for each entry from the last back to record 1, in runs of at most `run`
// entries, until it returns false.
template <class Visit>
void for_each_entry_back(data::RecordFile& history, long run, Visit&& visit) {
  constexpr std::size_t kSize = data::HistoryRecord::kSize;
  std::vector<std::uint8_t> bytes;
  for (long at = history.count(); at > 1;) {
    const long from = std::max(1L, at - run);
    bytes.resize(static_cast<std::size_t>(at - from) * kSize);
    history.read_run(from, bytes.data(), at - from);
    for (long k = at - 1; k >= from; --k) {
      if (!visit(k, bytes.data() + (k - from) * kSize)) return;
    }
    at = from;
  }
}

}  // namespace kelv::tools
