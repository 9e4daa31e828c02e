#include "scoring/ranked_total.h"

#include <array>
#include <stdexcept>

namespace kelv::scoring {

namespace {

// clang-format off
constexpr std::array<RankedTotal, data::kCodes> kRanked = {
    RankedTotal::real_amount,   // 1
    RankedTotal::real_amount,   // 2
    RankedTotal::whole_amount,  // 3
    RankedTotal::minutes,       // 4
    RankedTotal::minutes,       // 5
    RankedTotal::minutes,       // 6
    RankedTotal::minutes,       // 7
    RankedTotal::minutes,       // 8
    RankedTotal::minutes,       // 9
    RankedTotal::minutes,       // 10
    RankedTotal::minutes,       // 11
    RankedTotal::minutes,       // 12
    RankedTotal::minutes,       // 13
    RankedTotal::minutes,       // 14
    RankedTotal::minutes,       // 15
    RankedTotal::minutes,       // 16
    RankedTotal::minutes,       // 17
    RankedTotal::minutes,       // 18
    RankedTotal::minutes,       // 19
    RankedTotal::minutes,       // 20
    RankedTotal::minutes,       // 21
    RankedTotal::minutes,       // 22
    RankedTotal::minutes,       // 23
    RankedTotal::minutes,       // 24
    RankedTotal::minutes,       // 25
    RankedTotal::minutes,       // 26
    RankedTotal::minutes,       // 27
    RankedTotal::minutes,       // 28
    RankedTotal::minutes,       // 29
    RankedTotal::minutes,       // 30
    RankedTotal::minutes,       // 31
    RankedTotal::minutes,       // 32
    RankedTotal::minutes,       // 33
    RankedTotal::minutes,       // 34
    RankedTotal::whole_amount,  // 35
    RankedTotal::minutes,       // 36
    RankedTotal::minutes,       // 37
    RankedTotal::whole_amount,  // 38
    RankedTotal::whole_amount,  // 39
    RankedTotal::minutes,       // 40
    RankedTotal::minutes,       // 41
    RankedTotal::minutes,       // 42
    RankedTotal::minutes,       // 43
    RankedTotal::minutes,       // 44
    RankedTotal::whole_amount,  // 45
    RankedTotal::minutes,       // 46
    RankedTotal::minutes,       // 47
    RankedTotal::whole_amount,  // 48
    RankedTotal::minutes,       // 49
};
// clang-format on

}  // namespace

RankedTotal ranked_total(int code) {
  if (code < 1 || code > data::kCodes) throw std::out_of_range("no exercise code");
  return kRanked[static_cast<std::size_t>(code - 1)];
}

double ranked_quantity(const data::MasterRecord& record, int code, int month) {
  const data::CodeTotals& t = record.totals(code);
  const auto m = static_cast<std::size_t>(month - 1);
  switch (ranked_total(code)) {
    case RankedTotal::real_amount:
      return t.real_amount[m].value();
    case RankedTotal::whole_amount:
      return t.whole_amount[m];
    case RankedTotal::minutes:
      break;
  }
  return t.minutes[m];
}

}  // namespace kelv::scoring
