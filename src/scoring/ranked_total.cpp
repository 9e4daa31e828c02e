/*
 * Picks the monthly total that the catalogue ranks a code by: real amount, whole amount or
 * minutes.
 */
#include "scoring/ranked_total.h"

#include "scoring/catalogue.h"

namespace kelv::scoring {

double ranked_quantity(const data::MasterRecord& record, int code, int month) {
  const RankedTotal ranked = catalogue(code).ranked;
  const data::CodeTotals& t = record.totals(code);
  // Months are stored from index 0; month must already be 1..12.
  const auto m = static_cast<std::size_t>(month - 1);
  switch (ranked) {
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
