#include "formats/entry_text.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "data/records.h"
#include "formats/text_out.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::formats {

namespace {

using data::HistoryRecord;

// The most one entry takes past an odd date: five reals, the numbers before them and the JSON
// names around them.
constexpr std::size_t kEntryRoom = 5 * values::kShortestRealRoom + 160;

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

template <class Number>
char* put_number(char* p, Number v) {
  return std::to_chars(p, p + 24, v).ptr;
}

// Reals repeat (the same minutes, miles and points again and again), so each thread keeps the
// text of the last ones it wrote, by their bits: a look-up costs far less than the search for
// the shortest digits. 16,384 slots of 32 bytes stay in a core's own cache and hold the
// hundreds of distinct values of a folder with few collisions; 1,024 lost a third of them.
struct RealText {
  std::uint64_t bits = ~std::uint64_t{0};  // a NaN: no stored real has these bits
  char text[23];
  std::uint8_t size = 0;
};
constexpr int kRealTextBits = 14;
thread_local std::array<RealText, std::size_t{1} << kRealTextBits> t_real_texts;

char* put_real(char* p, values::Real6 r) {
  const auto bits = std::bit_cast<std::uint64_t>(r.value());
  RealText& known = t_real_texts[(bits * 0x9E3779B97F4A7C15u) >> (64 - kRealTextBits)];
  if (known.bits == bits) {
    std::memcpy(p, known.text, sizeof known.text);  // the room past the text is scratch
    return p + known.size;
  }
  char* end = values::put_stored_real(p, r);
  const auto size = static_cast<std::size_t>(end - p);
  if (size <= sizeof known.text) {
    known.bits = bits;
    known.size = static_cast<std::uint8_t>(size);
    std::memcpy(known.text, p, size);
  }
  return end;
}

}  // namespace

long EntryBlock::count() const {
  return static_cast<long>(records.size() / HistoryRecord::kSize);
}

void format_entries(ExportFormat format, EntryBlock& block) {
  const long n = block.count();
  for (long i = 0; i < n; ++i) {
    const HistoryRecord e = data::decode_history(
        block.records.data() + static_cast<std::size_t>(i) * HistoryRecord::kSize);
    const long k = block.first + i;
    const std::string_view date = e.date.view();
    // Only a date that is not six digits can hold a character that needs quoting.
    const bool iso = values::is_six_digits(date);
    std::string odd_date;
    if (!iso) {
      odd_date = format == ExportFormat::csv ? csv_field(stored_text(date))
                                             : json_string(stored_text(date));
    }
    char* p = block.text.room(kEntryRoom + odd_date.size());
    if (format == ExportFormat::csv) {
      p = put_number(p, block.user);
      *p++ = ',';
      p = put_number(p, k);
      *p++ = ',';
      p = iso ? values::put_iso_from_yymmdd(p, date) : put(p, odd_date);
      *p++ = ',';
      p = put_number(p, e.code);
      for (const values::Real6 r : {e.time, e.amount, e.elevation, e.points, e.calories}) {
        *p++ = ',';
        p = put_real(p, r);
      }
      p = put(p, "\r\n");
    } else {
      p = put(p, ",\n{\"user_id\":");
      p = put_number(p, block.user);
      p = put(p, ",\"record\":");
      p = put_number(p, k);
      p = put(p, ",\"date\":");
      if (iso) {
        *p++ = '"';
        p = values::put_iso_from_yymmdd(p, date);
        *p++ = '"';
      } else {
        p = put(p, odd_date);
      }
      p = put(p, ",\"code\":");
      p = put_number(p, e.code);
      p = put(p, ",\"time\":");
      p = put_real(p, e.time);
      p = put(p, ",\"amount\":");
      p = put_real(p, e.amount);
      p = put(p, ",\"elevation\":");
      p = put_real(p, e.elevation);
      p = put(p, ",\"points\":");
      p = put_real(p, e.points);
      p = put(p, ",\"calories\":");
      p = put_real(p, e.calories);
      *p++ = '}';
    }
    block.text.commit(p);
  }
}

namespace {

// The CPUs this process may run on (taskset, a container's cpuset), not those of the machine.
unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

EntryFormatter::EntryFormatter(ExportFormat format, Sink sink)
    : format_(format), sink_(std::move(sink)), cpus_(usable_cpus()) {}

EntryFormatter::~EntryFormatter() {
  finish();
}

void EntryFormatter::start_threads() {
  // The pushing thread reads; one more feeds the sink; the rest of the CPUs format.
  const unsigned formatters = std::clamp(cpus_, 3u, 10u) - 2;
  queue_limit_ = 2 * formatters + 2;
  threads_.emplace_back([this] { sink_blocks(); });
  for (unsigned i = 0; i < formatters; ++i) threads_.emplace_back([this] { format_blocks(); });
}

std::unique_ptr<EntryBlock> EntryFormatter::spare() {
  std::unique_lock lock(mutex_);
  block_sunk_.wait(lock, [&] { return to_sink_.size() < queue_limit_ || threads_.empty(); });
  if (spares_.empty()) return std::make_unique<EntryBlock>();
  std::unique_ptr<EntryBlock> block = std::move(spares_.back());
  spares_.pop_back();
  return block;
}

void EntryFormatter::push(std::unique_ptr<EntryBlock> block) {
  entries_ += block->count();
  // On one or two CPUs threads would only take turns with the reading: formatting stays inline.
  if (threads_.empty() && (entries_ < kThreadedEntries || cpus_ <= 2)) {
    format_entries(format_, *block);
    sink_(*block);
    block->records.clear();
    block->note.clear();
    block->text.clear();
    spares_.push_back(std::move(block));
    return;
  }
  if (threads_.empty()) start_threads();
  auto slot = std::make_shared<Slot>();
  slot->block = std::move(block);
  {
    std::lock_guard lock(mutex_);
    to_format_.push_back(slot);
    to_sink_.push_back(std::move(slot));
  }
  to_format_added_.notify_one();
}

void EntryFormatter::finish() {
  if (threads_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    block_sunk_.wait(lock, [&] { return to_sink_.empty(); });
    stopping_ = true;
  }
  to_format_added_.notify_all();
  block_formatted_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  stopping_ = false;
}

void EntryFormatter::format_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    to_format_added_.wait(lock, [&] { return stopping_ || !to_format_.empty(); });
    if (stopping_) return;
    std::shared_ptr<Slot> slot = std::move(to_format_.front());
    to_format_.pop_front();
    lock.unlock();
    format_entries(format_, *slot->block);
    lock.lock();
    slot->done = true;
    block_formatted_.notify_all();
  }
}

void EntryFormatter::sink_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    block_formatted_.wait(
        lock, [&] { return stopping_ || (!to_sink_.empty() && to_sink_.front()->done); });
    if (stopping_) return;
    std::unique_ptr<EntryBlock> block = std::move(to_sink_.front()->block);
    lock.unlock();
    sink_(*block);
    block->records.clear();
    block->note.clear();
    block->text.clear();
    lock.lock();
    to_sink_.pop_front();
    spares_.push_back(std::move(block));
    block_sunk_.notify_all();
  }
}

}  // namespace kelv::formats
