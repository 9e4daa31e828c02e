// The text of the entries export, formatted straight into large buffers, on worker threads
// when there is enough of it: the export runs at the speed of reading the history files.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelv::formats {

enum class ExportFormat { csv, json };

// Text that grows without a zero-fill or an allocation per row: room() hands out bytes,
// commit() keeps those written up to `end`.
class TextChunk {
 public:
  char* room(std::size_t n) {
    if (text_.size() - used_ < n) text_.resize(std::max(2 * text_.size(), used_ + n));
    return text_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
  std::string_view view() const { return {text_.data(), used_}; }
  void clear() { used_ = 0; }

 private:
  std::string text_;
  std::size_t used_ = 0;
};

// Entries per block: a long history is formatted on several threads too.
constexpr long kExportBlockEntries = 4096;

// Consecutive entries of one user's history file, as stored: records first, first + 1, ...
struct EntryBlock {
  int user = 0;
  long first = 1;
  std::vector<std::uint8_t> records;  // whole records
  std::string note;                   // for standard error, written just before the text
  TextChunk text;                     // the formatted entries

  long count() const;
};

// The block's entries appended to its text: CSV rows ended by CR LF, or JSON objects each
// after ",\n" (the first of an array drops that separator). Numbers as values::stored_real_text
// and std::to_string write them; a date of six digits as YYYY-MM-DD, any other as its stored
// text, quoted or escaped.
void format_entries(ExportFormat format, EntryBlock& block);

// Formats the blocks pushed and hands each to the sink in the order pushed. Below
// kThreadedEntries entries in all it does both on the spot; past that, worker threads format
// and one more thread feeds the sink, so that the pushing thread only reads.
class EntryFormatter {
 public:
  static constexpr long kThreadedEntries = 20000;
  using Sink = std::function<void(const EntryBlock&)>;

  EntryFormatter(ExportFormat format, Sink sink);
  ~EntryFormatter();  // finish()
  EntryFormatter(const EntryFormatter&) = delete;
  EntryFormatter& operator=(const EntryFormatter&) = delete;

  // A block to fill, reusing the buffers of one sunk; waits while enough are queued to keep
  // every thread busy.
  std::unique_ptr<EntryBlock> spare();
  void push(std::unique_ptr<EntryBlock> block);
  // Returns once every block pushed has been sunk; the sink is not called after.
  void finish();

 private:
  struct Slot {
    std::unique_ptr<EntryBlock> block;
    bool done = false;
  };
  void start_threads();
  void format_blocks();
  void sink_blocks();

  ExportFormat format_;
  Sink sink_;
  long entries_ = 0;
  unsigned cpus_ = 1;  // that the process may run on

  std::mutex mutex_;
  std::condition_variable to_format_added_;
  std::condition_variable block_formatted_;
  std::condition_variable block_sunk_;
  std::deque<std::shared_ptr<Slot>> to_format_;
  std::deque<std::shared_ptr<Slot>> to_sink_;  // in the order pushed
  std::vector<std::unique_ptr<EntryBlock>> spares_;
  std::size_t queue_limit_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kelv::formats
