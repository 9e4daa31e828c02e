// The text of the entries export, formatted straight into large buffers, on worker threads
// when there is enough of it: the export runs at the speed of reading the history files.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelv::tools {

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
// after ",\n" (the first of an array drops that separator). Numbers as data::shortest_real
// and std::to_string write them; a date of six digits as YYYY-MM-DD, any other as its stored
// text, quoted or escaped.
void format_entries(ExportFormat format, EntryBlock& block);

// Formats blocks in the order they are pushed and hands them back in that order. Below
// kThreadedEntries entries in all it formats each block on the spot; past that, on threads.
class EntryFormatter {
 public:
  static constexpr long kThreadedEntries = 20000;

  explicit EntryFormatter(ExportFormat format);
  ~EntryFormatter();
  EntryFormatter(const EntryFormatter&) = delete;
  EntryFormatter& operator=(const EntryFormatter&) = delete;

  void push(std::unique_ptr<EntryBlock> block);
  // The oldest block once formatted; pending() must be above 0.
  std::unique_ptr<EntryBlock> pop();
  std::size_t pending() const { return blocks_.size(); }
  // Most blocks worth keeping queued: enough to keep every thread busy.
  std::size_t queue_limit() const { return 2 * threads_.size() + 1; }
  // A block to fill, reusing the buffers of one handed back.
  std::unique_ptr<EntryBlock> spare();
  void recycle(std::unique_ptr<EntryBlock> block);

 private:
  struct Slot {
    std::unique_ptr<EntryBlock> block;
    bool done = false;
  };
  void work();

  ExportFormat format_;
  long entries_ = 0;
  std::deque<std::shared_ptr<Slot>> blocks_;  // pushed, not yet popped
  std::vector<std::unique_ptr<EntryBlock>> spares_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<std::shared_ptr<Slot>> to_format_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kelv::tools
