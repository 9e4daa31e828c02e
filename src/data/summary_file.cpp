/*
 * Reads single fields of master records straight from their stored bytes. The opening functions
 * hand out a reader that owns a descriptor and one buffer; a read finds the record in that buffer
 * or refills it, and returns a view into it whose accessors add a month or code to a field's
 * offset and decode the value there. As the view points into the buffer, the next read may
 * overwrite what it shows. The offsets are computed from the layout, so a changed layout carries
 * through.
 */
#include "data/summary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "data/record_file.h"
#include "values/fatal.h"

namespace kelv::data {

namespace {

// Where the master record keeps the fields the reports read.
constexpr std::size_t kNameAt = offset_of(kMasterLayout, "name");
constexpr std::size_t kFitnessLevelAt = offset_of(kMasterLayout, "fitness_level");
constexpr std::size_t kPointsAt = offset_of(kMasterLayout, "points");
constexpr std::size_t kCaloriesAt = offset_of(kMasterLayout, "calories");
constexpr std::size_t kExerciseTotalsAt = offset_of(kMasterLayout, "exercise_totals");
constexpr std::size_t kIntArray = 2 * kMonths;
constexpr std::size_t kRealArray = values::Real6::kBytes * kMonths;

// Offsets count from the start of the record; 0 can mark a missing amount because the first array
// starts at 381.
struct TotalsAt {
  std::size_t minutes = 0;
  std::size_t amount = 0;  // 0: the code keeps no amount
};

// The offsets of every code's arrays, in the order the layout lists them.
const std::array<TotalsAt, kCodes>& totals_at() {
  // Built once, on the first call. Code 1 has minutes at 381 and real amounts at 405, code 2
  // follows at 477 and 501, code 3 at 573 with whole amounts at 597, and code 4, minutes only, at
  // 621.
  static const std::array<TotalsAt, kCodes> table = [] {
    std::array<TotalsAt, kCodes> t{};
    std::size_t at = kExerciseTotalsAt;
    for (int code = 1; code <= kCodes; ++code) {
      TotalsAt& c = t[static_cast<std::size_t>(code - 1)];
      c.minutes = at;
      at += kIntArray;
      switch (stored_amount(code)) {
        case StoredAmount::real:
          c.amount = at;
          at += kRealArray;
          break;
        case StoredAmount::whole:
          c.amount = at;
          at += kIntArray;
          break;
        case StoredAmount::none:
          break;
      }
    }
    return t;
  }();
  return table;
}

// Joins the low byte first, then reinterprets the sign: FE FF becomes 0xFFFE, which is -2.
int int16_at(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

std::size_t month_index(int month) {
  return static_cast<std::size_t>(month - 1);
}

// 32 records are 65248 bytes, just under 64 KiB for each block.
constexpr std::size_t kBlockRecords = 32;

}  // namespace

values::LStr<20> MasterFields::name() const {
  return values::LStr<20>::decode(bytes_ + kNameAt);
}

int MasterFields::fitness_level(int month) const {
  return int16_at(bytes_ + kFitnessLevelAt + 2 * month_index(month));
}

values::Real6 MasterFields::points(int month) const {
  return values::Real6::decode(bytes_ + kPointsAt + values::Real6::kBytes * month_index(month));
}

values::Real6 MasterFields::calories(int month) const {
  return values::Real6::decode(bytes_ + kCaloriesAt + values::Real6::kBytes * month_index(month));
}

// The code indexes the table directly, so it must be 1..49.
int MasterFields::minutes(int code, int month) const {
  const TotalsAt& t = totals_at()[static_cast<std::size_t>(code - 1)];
  return int16_at(bytes_ + t.minutes + 2 * month_index(month));
}

values::Real6 MasterFields::real_amount(int code, int month) const {
  // Also turns away codes outside 1..49, which count as storing none, before the table is indexed.
  if (stored_amount(code) != StoredAmount::real) return values::Real6{};
  const TotalsAt& t = totals_at()[static_cast<std::size_t>(code - 1)];
  return values::Real6::decode(bytes_ + t.amount + values::Real6::kBytes * month_index(month));
}

int MasterFields::whole_amount(int code, int month) const {
  if (stored_amount(code) != StoredAmount::whole) return 0;
  const TotalsAt& t = totals_at()[static_cast<std::size_t>(code - 1)];
  return int16_at(bytes_ + t.amount + 2 * month_index(month));
}

MasterRecordReader::MasterRecordReader(std::string path, int fd, long records)
    : path_(std::move(path)), fd_(fd), records_(records) {}

namespace {

// Division drops a torn tail: 6217 bytes hold 3 records, and the last 100 bytes are not counted.
long whole_records(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) values::fatal_file_error(path, "record count", errno);
  return static_cast<long>(static_cast<std::size_t>(st.st_size) / MasterRecord::kSize);
}

}  // namespace

std::optional<MasterRecordReader> MasterRecordReader::try_open(std::string path) {
  int error = 0;
  const int fd = open_plain_file(path, O_RDONLY, error);
  // A link is no missing file: say so rather than read the master file in its place.
  if (fd < 0 && error == values::kSymlinkRefused) values::fatal_file_error(path, "open", error);
  if (fd < 0) return std::nullopt;
  // Counted before the path is moved away, since an error here still has to name it.
  const long records = whole_records(fd, path);
  return MasterRecordReader(std::move(path), fd, records);
}

MasterRecordReader MasterRecordReader::open(std::string path) {
  int error = 0;
  const int fd = open_plain_file(path, O_RDONLY, error);
  if (fd < 0) values::fatal_file_error(path, "open", error);
  const long records = whole_records(fd, path);
  return MasterRecordReader(std::move(path), fd, records);
}

// The source is left with descriptor -1 and no records, so its destructor closes nothing. The
// buffer's storage moves along, so a view already handed out stays valid with the new owner.
MasterRecordReader::MasterRecordReader(MasterRecordReader&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      records_(std::exchange(other.records_, 0)),
      buffer_(std::move(other.buffer_)),
      buffer_first_(other.buffer_first_),
      buffer_records_(std::exchange(other.buffer_records_, 0)) {}

MasterRecordReader& MasterRecordReader::operator=(MasterRecordReader&& other) noexcept {
  if (this != &other) {
    // Releases this reader's own descriptor before it is overwritten; the self check above keeps
    // that from closing the one being moved.
    close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    records_ = std::exchange(other.records_, 0);
    buffer_ = std::move(other.buffer_);
    buffer_first_ = other.buffer_first_;
    buffer_records_ = std::exchange(other.buffer_records_, 0);
  }
  return *this;
}

MasterRecordReader::~MasterRecordReader() {
  close();
}

void MasterRecordReader::close() {
  if (fd_ >= 0) ::close(fd_);  // a failing close is ignored
  fd_ = -1;
  buffer_records_ = 0;
}

void MasterRecordReader::fill(long first, long wanted) {
  const std::size_t want = static_cast<std::size_t>(wanted) * MasterRecord::kSize;
  // The buffer only grows, so single fetches between blocks do not shrink it; growing may move the
  // storage and leave older views dangling.
  if (buffer_.size() < want) buffer_.resize(want);
  const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(MasterRecord::kSize);
  std::size_t got = 0;
  // One pread may return less than asked or be interrupted by a signal, so it is repeated from
  // where it stopped.
  while (got < want) {
    const ssize_t n = ::pread(fd_, buffer_.data() + got, want - got, offset + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The buffer may be partly overwritten by now, so it is marked empty before the error is
      // raised.
      buffer_records_ = 0;
      values::fatal_file_error(path_, "read", errno);
    }
    // End of file: the file has become shorter since its records were counted.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  buffer_first_ = first;
  // Counts what actually arrived, so a record cut short is never handed out.
  buffer_records_ = static_cast<long>(got / MasterRecord::kSize);
}

MasterFields MasterRecordReader::read(long u) {
  const long k = u - 1;
  // A closed reader stops here too, even though its record count remains.
  if (fd_ < 0 || k < 0 || k >= records_) values::fatal_file_error(path_, "seek", EINVAL);
  if (k < buffer_first_ || k >= buffer_first_ + buffer_records_) {
    // Walking on from the block just read reads the next block; anything else one record.
    const bool walking = k == 0 || k == buffer_first_ + buffer_records_;
    // With 40 records, reading record 1 loads 1 to 32 and record 33 loads the last 8. A jump to
    // record 20 then loads that one alone, and 21 after it starts a block again.
    const long wanted = walking ? std::min<long>(kBlockRecords, records_ - k) : 1;
    fill(k, wanted);
    if (buffer_records_ == 0) values::fatal_file_error(path_, "read", values::kReadPastEnd);
  }
  const std::size_t at = static_cast<std::size_t>(k - buffer_first_) * MasterRecord::kSize;
  return MasterFields(buffer_.data() + at);
}

MasterRecordReader open_master_reader(std::string_view dir) {
  return MasterRecordReader::open(path_in(dir, kMasterFile));
}

std::optional<MasterRecordReader> try_open_summary_reader(std::string_view dir) {
  return MasterRecordReader::try_open(path_in(dir, kSummaryFile));
}

}  // namespace kelv::data
