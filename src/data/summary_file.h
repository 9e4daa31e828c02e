// Master records as the rankings and fitness levels reports read them, from kelvmast.dat or
// from the summary file kelvmast.sum: by position only (the stored user ID is never looked at),
// whole records only (a torn last record is not read), and only the fields the reports print,
// taken from the bytes where the layout keeps them instead of decoding all 2039 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "values/lstr.h"
#include "values/real6.h"

namespace kelv::data {

// A view of one master record's bytes (MasterRecord::kSize of them); it does not own them.
class MasterFields {
 public:
  explicit MasterFields(const std::uint8_t* bytes) : bytes_(bytes) {}

  values::LStr<20> name() const;
  // Current year, month 1..12.
  int fitness_level(int month) const;
  values::Real6 points(int month) const;
  values::Real6 calories(int month) const;
  // Code 1..49; holes for golf (code 13).
  int minutes(int code, int month) const;
  // The code's amount total; 0 for a code whose layout keeps none of that kind.
  values::Real6 real_amount(int code, int month) const;
  int whole_amount(int code, int month) const;

 private:
  const std::uint8_t* bytes_;
};

// A file of MasterRecords opened read-only and addressed by position 1..count(). Walking it
// forward reads large blocks; a record away from the block just read is fetched alone.
class MasterRecordReader {
 public:
  // A file that cannot be opened is the run-time error stop.
  static MasterRecordReader open(std::string path);
  static std::optional<MasterRecordReader> try_open(std::string path);

  MasterRecordReader(MasterRecordReader&& other) noexcept;
  MasterRecordReader& operator=(MasterRecordReader&& other) noexcept;
  MasterRecordReader(const MasterRecordReader&) = delete;
  MasterRecordReader& operator=(const MasterRecordReader&) = delete;
  ~MasterRecordReader();

  // Whole records only, counted when the file was opened.
  long count() const { return records_; }
  // Record u, 1 <= u <= count(); the view stays valid until the next read. A read error, or a
  // record that is no longer there, is the run-time error stop.
  MasterFields read(long u);
  // A failing close is ignored.
  void close();

  const std::string& path() const { return path_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  MasterRecordReader(std::string path, int fd, long records);
  // Reads records first.. into the buffer, at most `wanted` of them.
  void fill(long first, long wanted);

  std::string path_;
  int fd_ = -1;
  long records_ = 0;
  std::vector<std::uint8_t> buffer_;
  long buffer_first_ = 0;  // 0-based record number of the buffer's first record
  long buffer_records_ = 0;
};

// kelvmast.dat in `dir` (missing: the error stop), and the optional kelvmast.sum.
MasterRecordReader open_master_reader(std::string_view dir = {});
std::optional<MasterRecordReader> try_open_summary_reader(std::string_view dir = {});

}  // namespace kelv::data
