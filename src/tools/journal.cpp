// kelvtool journal: shows a journal left in a folder and, after a confirmation, sets one that
// cannot be played back aside, so that the folder can be used again.
#include <istream>
#include <ostream>
#include <string>

#include "data/record_file.h"
#include "data/transaction.h"
#include "tools/args.h"
#include "tools/kelvtool.h"

namespace kelv::tools {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool journal [--set-aside] [DIR]\n"
    "\n"
    "Shows the journal kelv.jnl that an unfinished change left in DIR (default: the current\n"
    "folder): each file it lists, what rolling it back would do, and whether it can be rolled\n"
    "back. A journal that cannot (it names a file that is not the program's, a link, a mode the\n"
    "program never gives, or it is itself a link or a pipe) stops every command until it is\n"
    "dealt with. --set-aside asks for a \"yes\" on standard input and then renames it to\n"
    "kelv.jnl.bad: the files stay as the unfinished change left them, so check them (kelvtool\n"
    "check) or copy them back from a backup. Writes nothing else.\n";

// The flag named here is the one run_journal asks for with parsed->flag, so the two spellings must
// stay the same.
const ArgSpec kSpec{"journal", kUsage, {}, {"--set-aside"}, 1};

}  // namespace

// Without --set-aside this only reports, and any journal it could show counts as success, even one
// that cannot be rolled back. With the flag, a refused confirmation or a failed rename ends with
// kExitData.
int run_journal(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  const std::string dir = folder_argument(*parsed, 0);
  if (!require_folder("journal", dir, io)) return kExitData;

  // Read under the shared lock: a change still being written is waited for, not shown.
  const data::JournalReport report = [&] {
    // The lock lives only as long as this lambda, so it is given back before anything is printed
    // and is not held while a person thinks about the answer below. The report is therefore a
    // snapshot of the folder at this moment.
    const data::ReadLock lock(dir, false);
    return data::inspect_journal(dir);
  }();
  const std::string path = data::path_in(dir, data::kJournalFile);
  if (!report.present) {
    io.out << "no journal in " << dir << ": no change is unfinished\n";
    return kExitOk;
  }
  io.out << path << ": the journal of a change that did not finish\n";
  for (const std::string& line : report.files) io.out << "  " << line << '\n';
  // A problem outweighs the commit mark: a journal with committed set and a problem named falls
  // through to the last branch and is reported as not rolled back.
  if (report.problem.empty() && report.committed) {
    io.out << "The change was made (the journal ends with its commit) and is finished, not "
              "rolled back: any kelvtool command but check and journal, or the next start of "
              "kelv, does it.\n";
  } else if (report.problem.empty()) {
    io.out << "It can be rolled back: any kelvtool command but check and journal, or the next "
              "start of kelv, does it.\n";
  } else {
    io.out << "It is not rolled back: " << report.problem << ".\n";
  }
  if (!parsed->flag("--set-aside")) return kExitOk;

  if (report.problem.empty()) {
    io.out << "Setting it aside leaves the folder half changed, though it could be rolled back.\n";
  }
  io.out << "Set it aside as " << data::kSetAsideJournalFile
         << "? The files stay as the unfinished change left them. Type yes to go on: ";
  // The question ends without a newline, so it has to be pushed out before getline blocks for the
  // answer.
  io.out.flush();
  std::string answer;
  // The result needs no check: at the end of input the answer stays empty, which the next test
  // takes as a no. The match is exact, so "Yes" or "yes " also changes nothing.
  std::getline(io.in, answer);
  if (answer != "yes" && answer != "y" && answer != "YES" && answer != "Y") {
    io.err << "kelvtool journal: not confirmed; nothing was changed\n";
    return kExitData;
  }
  const std::string failure = data::set_journal_aside(dir);
  // An empty string means the journal was set aside; otherwise the text is the reason, printed as
  // it is.
  if (!failure.empty()) {
    io.err << "kelvtool journal: " << failure << "; nothing was changed\n";
    return kExitData;
  }
  io.out << "set aside as " << data::path_in(dir, data::kSetAsideJournalFile)
         << "; run kelvtool check " << dir << " next\n";
  return kExitOk;
}

}  // namespace kelv::tools
