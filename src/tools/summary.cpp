// kelvtool summary: the master records of several installations in one summary file, so that
// the rankings and fitness levels reports of one installation can list the members of all.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/folder.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "tools/args.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"

namespace kelv::tools {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool summary OUT DIR... [--force]\n"
    "\n"
    "Writes the master records of kelvmast.dat in each DIR, one folder after another in the\n"
    "order given, into the summary file OUT (normally kelvmast.sum of the installation that\n"
    "ranks them). The reports list the records by their place in OUT, so the order of the\n"
    "folders decides the order of equal values. Bytes of a torn last record are not copied,\n"
    "and every personal password is written blank.\n"
    "OUT is written in a private folder beside it and renamed; an existing OUT is\n"
    "replaced only with --force, and never when it is one of the master files read.\n";

const ArgSpec kSpec{"summary", kUsage, {}, {"--force"}, 1000};

constexpr long kRecordsPerWrite = 64;
constexpr std::size_t kPasswordOffset = 2;  // personal_password, LStr[9], in a master record

// The program's own files are never replaced by a summary, whatever folder they are in.
bool is_data_file_name(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name == data::kMasterFile || name == data::kPasswordFile ||
         ((name.starts_with("hist") || name.starts_with("temp")) && name.ends_with(".dat"));
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

int run_summary(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->positional.size() < 2) return usage_error(kSpec, io, "say OUT and at least one DIR");
  const std::string& out_path = parsed->positional[0];
  const std::vector<std::string> dirs(parsed->positional.begin() + 1, parsed->positional.end());

  if (is_data_file_name(out_path)) {
    io.err << "kelvtool summary: " << out_path
           << " is the name of a data file of the program; nothing was written\n";
    return kExitData;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(out_path, ec)) {
    io.err << "kelvtool summary: " << out_path << " is a folder\n";
    return kExitData;
  }
  const std::filesystem::path out_folder = std::filesystem::path(out_path).parent_path();
  if (!out_folder.empty() && !std::filesystem::is_directory(out_folder, ec)) {
    io.err << "kelvtool summary: " << out_folder.string() << " is not a folder\n";
    return kExitData;
  }
  // Every folder is checked before anything is written.
  std::vector<std::string> masters;
  for (const std::string& dir : dirs) {
    if (!require_folder("summary", dir, io)) return kExitData;
    const std::string master = data::path_in(dir, data::kMasterFile);
    if (!data::file_exists(master)) {
      io.err << "kelvtool summary: " << dir << " holds no " << data::kMasterFile
             << "; nothing was written\n";
      return kExitData;
    }
    if (same_file(master, out_path)) {
      io.err << "kelvtool summary: " << out_path << " is the master file of " << dir
             << "; nothing was written\n";
      return kExitData;
    }
    masters.push_back(master);
  }
  if (data::file_exists(out_path) && !parsed->flag("--force")) {
    io.err << "kelvtool summary: " << out_path << " already exists; give --force to replace it\n";
    return kExitData;
  }

  // Each folder is read whole under its own shared lock, one after another, so that no two
  // locks are held at once: two runs that read each other's OUT folder cannot wait on each other.
  std::vector<std::vector<std::uint8_t>> records;
  Progress progress(io, "kelvtool summary");
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    progress.items(i, dirs.size(), "folder " + dirs[i]);
    const data::ReadLock lock(dirs[i]);
    data::RecordFile in =
        data::RecordFile::open(masters[i], data::MasterRecord::kSize, data::Access::read_only);
    const long n = in.count();  // whole records only
    std::vector<std::uint8_t>& bytes =
        records.emplace_back(static_cast<std::size_t>(n) * data::MasterRecord::kSize);
    for (long k = 0; k < n; ++k) {
      std::uint8_t* record = bytes.data() + static_cast<std::size_t>(k) * data::MasterRecord::kSize;
      in.read(k, record);
      // The file travels between sites and the reports never read the password: it goes blank.
      std::fill_n(record + kPasswordOffset, values::LStr<9>::kBytes, std::uint8_t{0});
    }
  }

  // One change of OUT's folder: a failure leaves OUT as it was. The summary is written in a
  // private folder beside OUT, through its descriptor, so that no member can swap the file
  // written for another before it takes OUT's place; one a killed run left is removed here.
  progress.done();
  data::Transaction change(out_folder.string());
  if (data::file_exists(out_path) && !parsed->flag("--force")) {
    io.err << "kelvtool summary: " << out_path << " already exists; give --force to replace it\n";
    return kExitData;
  }
  const data::Folder out_dir(out_folder.string());
  const std::string work_prefix =
      "." + std::filesystem::path(out_path).filename().string() + ".";
  data::remove_left_private_folders(out_dir, work_prefix);
  const data::PrivateFolder work(out_dir, work_prefix);
  if (!work.ok()) {
    io.err << "kelvtool summary: cannot make a folder beside " << out_path << ": "
           << std::strerror(work.error()) << "; nothing was written\n";
    return kExitData;
  }
  std::optional<data::RecordFile> out = data::RecordFile::create_in(
      work.folder(), "summary", data::MasterRecord::kSize, out_folder.string());
  std::vector<long> written;
  long total = 0;
  std::uint64_t records_total = 0;
  for (const std::vector<std::uint8_t>& bytes : records) records_total += bytes.size();
  records_total /= data::MasterRecord::kSize;
  for (const std::vector<std::uint8_t>& bytes : records) {
    const long n = static_cast<long>(bytes.size() / data::MasterRecord::kSize);
    for (long first = 0; first < n; first += kRecordsPerWrite) {
      progress.items(static_cast<std::uint64_t>(total), records_total, "records written");
      const long run = std::min(kRecordsPerWrite, n - first);
      out->write_run(
          total, bytes.data() + static_cast<std::size_t>(first) * data::MasterRecord::kSize, run);
      total += run;
    }
    written.push_back(n);
  }
  out->sync();
  // Through the descriptor written: a file put under the temporary name meanwhile is never
  // given OUT's mode and owner, nor OUT's name.
  data::rename_file(*out, work.folder(), out_path);
  change.commit();
  progress.done();

  auto counted = [](long n) { return std::to_string(n) + (n == 1 ? " record" : " records"); };
  std::ostream& said = notes(io);
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    said << "kelvtool summary: " << counted(written[i]) << " from " << dirs[i] << '\n';
  }
  said << "kelvtool summary: " << counted(total) << " written to " << out_path << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
