/*
 * Fixed table of the award sports and the lookups over it. Evaluation takes a row from here,
 * filters log entries by the row's codes, caps or rejects their values by its credit rule,
 * compares the sums and counts with its requirement, and picks a shortfall line when that fails.
 * Requirements are strict bounds set one below the minimum named in the shortfall text (2999 for
 * 3000), so a change to one needs the same change in the other and in the wording. Rows are found
 * by position, so their order is part of the interface.
 */
#include "award/award_sports.h"

#include <stdexcept>

#include "scoring/catalogue.h"

namespace kelv::award {

namespace {

using M = Missing;
using C = CreditRule;

// clang-format off
constexpr Shortfall kFiftyHours{{M::time, 3000, "You need ", " more minutes to achieve the 50 hour minimum in your sport."}};
// The minimum here and the bound in the table row must move together. A sum of 2950 prints 50 more
// arrows; if this minimum were lowered to 2000 while the row kept 2999, an unmet sum of 2500 would
// print -500.
constexpr Shortfall kArchery{{M::amount, 3000, "You need ", " more arrows to achieve the 3000 arrow minimum in Archery."}};
// The second pair of braces fills `first`, so matches are tested before minutes although they are
// written after them. With 20 matches and 3100 minutes the line asks for 5 more matches; with 25
// matches and 2900 minutes it asks for 100 more minutes.
constexpr Shortfall kBadminton{
    {M::time, 3000, "You need ", " more minutes to achieve the 50 hour minimum in Badminton."},
    {M::amount, 25, "You need ", " more matches to achieve the 25 match minimum in Badminton."}};
// Works on credited miles, at most 12 an entry: 33 full entries give 396 and the line asks for 4
// more.
constexpr Shortfall kBicycling{{M::amount, 400, "You need ", " more miles to achieve the 400 mile minimum in Bicycling."}};
constexpr Shortfall kBowling{{M::amount, 150, "You need ", " more games to achieve the 150 game minimum in Bowling."}};
// At 7 miles an entry, 28 full entries make 196, which leaves 4 to ask for.
constexpr Shortfall kCanoeKayak{{M::amount, 200, "You need ", " more miles to achieve the 200 mile minimum in Canoe-Kayak."}};
// Walks slower than 15 minutes a mile are credited zero miles, so logging one leaves the printed
// number unchanged.
constexpr Shortfall kFitnessWalking{{M::amount, 125, "You need ", " more miles to achieve the 125 mile minimum in Fitness Walking."}};
// Golf entries carry holes in their time field, hence the time kind with a minimum of 60 x 9 = 540
// holes. A sum of 500 prints 40 more holes.
constexpr Shortfall kGolf{{M::time, 540, "You need ", " more holes to achieve the 60 nine-hole rounds of Golf minimum."}};
// Shared by HANDBALL and RACQUETBALL, so the text can't name the sport.
constexpr Shortfall kHundredFiftyGames{{M::amount, 150, "You need ", " more games to achieve the 150 game minimum in your sport."}};
constexpr Shortfall kIceSkating{{M::amount, 200, "You need ", " more miles to achieve the 200 mile minimum in Ice Skating."}};
constexpr Shortfall kJogging{{M::amount, 125, "You need ", " more miles to achieve the 125 mile minimum in Jogging."}};
// Training runs are tested first: 4 of them print 2 more. Once the count reaches 6, an unmet award
// can only lack the marathon itself, so the fixed text fits and its 0 and empty tail go unused. A
// marathon also passes the 14.9 mile test and counts as one of the six.
constexpr Shortfall kMarathon{
    {M::fixed, 0, "You need to run a 26.2 mile Marathon to achieve your Presidential Sports Award.", ""},
    {M::count, 6, "You need ", " more 15 mile training runs to meet the Marathon requirements."}};
constexpr Shortfall kRifle{{M::amount, 2500, "You need to fire ", " more rounds to achieve the 2500 round Rifle minimum."}};
// Fourteen entries at the 3.5 mile cap sum to 49, which is not above the row's bound of 49, so 1
// more mile is asked for.
constexpr Shortfall kRowing{{M::amount, 50, "You need to row ", " more miles to achieve the 50 mile minimum in Rowing."}};
// Outings come first, and only runs of at least 3 miles at no more than about 9 minutes a mile
// count as one. Forty outings of 3 miles pass that test but sum to 120, so the line then asks for
// 80 more miles.
constexpr Shortfall kRunning{
    {M::amount, 200, "You need ", " more miles to achieve the 200 mile minimum in Running."},
    {M::count, 40, "You need ", " more outings to achieve the 40 outing minimum in Running."}};
// The minimum is in minutes although the text speaks of hours; the hours kind converts and rounds
// up. Fifteen dives at the 180 minute cap give 2700, so 300 are missing and 5 hours are printed;
// 61 missing minutes would print 2.
constexpr Shortfall kScubaSkin{
    {M::hours, 3000, "You need ", " more hours to achieve the 50 hour minimum in Scuba-Skin Diving."},
    {M::count, 15, "You need ", " more dives to achieve the 15 dive minimum in Scuba-Skin Diving."}};
constexpr Shortfall kSkeetTrap{{M::amount, 1250, "You need to fire at ", " more targets to achieve the 1250 target minimum."}};
constexpr Shortfall kSkiingNordic{{M::amount, 150, "You need ", " more miles to achieve the 150 mile minimum in Skiing (Nordic)."}};
// As in Badminton, matches are tested first. They are summed uncapped, since the time limit rule
// cuts only the minutes.
constexpr Shortfall kSquash{
    {M::time, 3000, "You need ", " more minutes to achieve the 50 hour minimum in Squash."},
    {M::amount, 25, "You need ", " more matches to achieve the 25 match minimum in Squash."}};
// This kind subtracts before rounding, where the plain amount kind rounds the sum first. After 33
// entries at the 1320 cap the sum is 43560 and 440 is printed.
constexpr Shortfall kSwimming{{M::amount_left, 44000, "You need to Swim ", " more yards to achieve the 44000 yard minimum."}};
// Sets are the amount here and are tested before minutes: 22 sets print 3 more, however long the
// play.
constexpr Shortfall kTennis{
    {M::time, 3000, "You need ", " more minutes to achieve the 50 hour minimum in Tennis."},
    {M::amount, 25, "You need ", " more sets to achieve the 25 set minimum in Tennis."}};

// clang-format on

// clang-format off
constexpr std::array<AwardSport, kSports> kAwardSports{{
    // name             codes     credit rule     limit  note                          time >  amount > count > marathon  shortfall
    {"AEROBIC DANCE",   {32,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"ARCHERY",         {35,  0}, C::amount_limit,      90, "max 90 arrows/day credit",  { kAny,  2999,  kAny, false}, kArchery},
    {"BACK PACKING",    {36,  0}, C::time_limit,       180, "max 3 hrs/day credit",      { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"BADMINTON",       {17, 18}, C::time_limit,        90, "max 1.5 hrs/day credit",    { 2999,    24,  kAny, false}, kBadminton},
    {"BASEBALL",        {37,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"BASKETBALL",      { 7,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"BICYCLING",       { 2,  0}, C::amount_limit,      12, "max 12 miles/day credit",   { kAny,   399,  kAny, false}, kBicycling},
    {"BOWLING",         {38,  0}, C::amount_limit,       5, "max 5 games/day credit",    { kAny,   149,  kAny, false}, kBowling},
    {"CANOE-KAYAK",     {39,  0}, C::amount_limit,       7, "max 7 miles/day credit",    { kAny,   199,  kAny, false}, kCanoeKayak},
    {"CLIMBING",        {40,  0}, C::time_limit,       180, "max 3 hrs/day credit",      { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"EQUITATION",      {41,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"FENCING",         {24,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"FIELD HOCKEY",    { 4,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"FIGURE SKATING",  {22,  0}, C::time_limit,        90, "max 1.5 hrs/day credit",    { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"FITNESS WALKING", { 1,  0}, C::walking,            0, "",                          { kAny,   124,  kAny, false}, kFitnessWalking},
    {"FOOTBALL",        {25,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"GOLF",            {13,  0}, C::time_limit,        18, "max 18 holes/day credit",   {  539,  kAny,  kAny, false}, kGolf},
    {"GYMNASTICS",      {42,  0}, C::time_limit,       120, "max 2 hrs/day credit",      { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"HANDBALL",        { 6,  0}, C::amount_limit,       4, "max 4 games/day credit",    { kAny,   149,  kAny, false}, kHundredFiftyGames},
    {"TEAM HANDBALL",   { 6,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"ICE HOCKEY",      { 4,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"ICE SKATING",     {22,  0}, C::amount_limit,       6, "max 6 miles/day credit",    { kAny,   199,  kAny, false}, kIceSkating},
    {"JOGGING",         { 1,  0}, C::amount_limit,     2.5, "max 2.5 miles/day credit",  { kAny,   124,  kAny, false}, kJogging},
    {"JUDO",            {43,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"KARATE",          {43,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"MARATHON",        { 1,  0}, C::marathon,           0, "",                          { kAny,  kAny,     5, true }, kMarathon},
    {"ORIENTEERING",    {44,  0}, C::time_limit,       120, "max 2 hrs/day credit",      { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"RACQUETBALL",     { 6,  0}, C::amount_limit,       4, "max 4 games/day credit",    { kAny,   149,  kAny, false}, kHundredFiftyGames},
    {"RIFLE",           {45,  0}, C::amount_limit,      50, "max 50 rounds/day credit",  { kAny,  2499,  kAny, false}, kRifle},
    {"ROLLER SKATING",  {22,  0}, C::time_limit,        90, "max 1.5 hrs/day credit",    { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"ROWING",          {14,  0}, C::amount_limit,     3.5, "max 3.5 miles/day credit",  { kAny,    49,  kAny, false}, kRowing},
    {"RUGBY",           {25,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"RUNNING",         { 1,  0}, C::running,            0, "",                          { kAny,   199,    39, false}, kRunning},
    {"SAILING",         {46,  0}, C::time_limit,       150, "max 2.5 hrs/day credit",    { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"SCUBA-SKIN",      {47,  0}, C::dives,            180, "max 3 hrs/day credit",      { 2999,  kAny,    14, false}, kScubaSkin},
    {"SKEET-TRAP",      {48,  0}, C::amount_limit,      25, "max 25 targets/day credit", { kAny,  1249,  kAny, false}, kSkeetTrap},
    {"SKIING (ALPINE)", {19,  0}, C::time_limit,       180, "max 3 hrs/day credit",      { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"SKIING (NORDIC)", {21,  0}, C::amount_limit,      10, "max 10 miles/day credit",   { kAny,   149,  kAny, false}, kSkiingNordic},
    {"SOCCER",          { 5,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"SOFTBALL",        {37,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"SPORTS/FITNESS",  {kEveryCode, 0}, C::all_activities, 30, "max 30 mins/day credit",    { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"SQUASH",          { 6,  0}, C::time_limit,        90, "max 1.5 hrs/day credit",    { 2999,    24,  kAny, false}, kSquash},
    {"SWIMMING",        { 3,  0}, C::amount_limit,    1320, "max 1320 yrds/day credit",  { kAny, 43999,  kAny, false}, kSwimming},
    {"TABLE TENNIS",    {49,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"TAE KWON DO",     {43,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"TENNIS",          {15, 16}, C::time_limit,        90, "max 1.5 hrs/day credit",    { 2999,    24,  kAny, false}, kTennis},
    {"VOLLEYBALL",      {23,  0}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"WATER SKIING",    {20,  0}, C::time_limit,       180, "max 3 hrs/day credit",      { 2999,  kAny,  kAny, false}, kFiftyHours},
    {"WEIGHT TRAINING", {29, 30}, C::time_limit,        60, "max 1 hr/day credit",       { 2999,  kAny,  kAny, false}, kFiftyHours},
}};
// clang-format on

}  // namespace

// The reference points into the constant table, so it stays valid for the whole run and callers
// need no copy.
const AwardSport& award_sport(int number) {
  // Checked before the cast below, where 0 would otherwise turn into a huge index. Both 0 and 50
  // throw.
  if (number < 1 || number > kSports) throw std::out_of_range("award_sport: no such sport");
  // Numbers start at 1 and rows at 0: 2 gives ARCHERY, 49 the last row.
  return kAwardSports[static_cast<std::size_t>(number - 1)];
}

// A view of the same rows in the same order, so the element at index i is the sport that
// award_sport(i + 1) returns.
std::span<const AwardSport> award_sports() {
  return kAwardSports;
}

// Several sports may accept the same code: 6 counts for HANDBALL, TEAM HANDBALL, RACQUETBALL and
// SQUASH. A match therefore doesn't identify the sport an entry was logged for.
bool counts_code(const AwardSport& sport, int code) {
  // The marker is looked for in the first slot only, so a row has to put it there. Even then the
  // code must lie within the catalogue's range, both ends included.
  if (sport.codes[0] == kEveryCode)
    return code >= scoring::kFirstCode && code <= scoring::kLastCode;
  // Zero pads the second slot of single-code rows; without the first test an entry with code 0
  // would count for ARCHERY {35, 0} and its like.
  return code != 0 && (code == sport.codes[0] || code == sport.codes[1]);
}

}  // namespace kelv::award
