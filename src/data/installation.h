// The texts of this installation: the credits screen, the bulletins and the award page. Edit
// them here only.
#pragma once

#include <array>
#include <string_view>

namespace kelv::data {

// Rows 1 to 5 credit the source of the exercise charts.
inline constexpr std::array<std::string_view, 5> kCreditLines = {
    "Exercise charts from \"The Point Ledger of Aerobic Exercise\"",
    "by Dr. Oriane Valdescu-Marr",
    "Copyright (c) 1984, 1986 by Oriane Valdescu-Marr. All rights reserved.",
    "Published by Tallowmere House, Inc.",
    "a member of the Quennick Fenwright Publishing Group",
};
// Row 6: the product's name, the version of the build (as --version prints it), this notice.
inline constexpr std::string_view kProductName = "KELVORAN PELTRANOVIX";
inline constexpr std::string_view kProductNotice =
    "(c) 1987 Brannoch Softworks. All rights reserved.";

// The two words of the product name in block letters, rows 10-14 and 16-20 of the credits.
inline constexpr std::array<std::string_view, 5> kBlockFirstWord = {
    "             #   #  #####  #      #   #   ###   ####    ###   #   #",
    "             #  #   #      #      #   #  #   #  #   #  #   #  ##  #",
    "             ###    ####   #      #   #  #   #  ####   #####  # # #",
    "             #  #   #      #       # #   #   #  #  #   #   #  #  ##",
    "             #   #  #####  #####    #     ###   #   #  #   #  #   #",
};
inline constexpr std::array<std::string_view, 5> kBlockSecondWord = {
    "  ####   #####  #      #####  ####    ###   #   #   ###   #   #  #####  #   #",
    "  #   #  #      #        #    #   #  #   #  ##  #  #   #  #   #    #     # #",
    "  ####   ####   #        #    ####   #####  # # #  #   #  #   #    #      #",
    "  #      #      #        #    #  #   #   #  #  ##  #   #   # #     #     # #",
    "  #      #####  #####    #    #   #  #   #  #   #   ###     #    #####  #   #",
};

// Rows 4 to 19 of the bulletins screen.
inline constexpr std::array<std::string_view, 16> kBulletinLines = {
    "  From the makers of KELVORAN PELTRANOVIX, two more programs for an active home:",
    "",
    "  TRAILMARK ROUTE PLANNER                                             $49.95",
    "     Plan walking, running and cycling routes, keep their distances and",
    "     climbs, and print a pocket card of each route for the road.",
    "",
    "  PANTRYWISE MEAL DIARY                                               $39.95",
    "     Keep a diary of meals, count calories against a daily goal, and print",
    "     weekly summaries that sit beside your exercise reports.",
    "",
    "  Both programs together: $74.95.  Add $4.00 for shipping and handling.",
    "",
    "  Order from:  Brannoch Softworks, Order Desk",
    "               1187 Hollin Mill Road, Suite 4, Carrowfield, ST 00000",
    "               Telephone (555) 010-4417, weekdays 9 a.m. to 5 p.m.",
    "  Please state the version you use and the disk size your computer takes.",
};

// The award page: where the application goes (three lines), and the first lines of the two
// items that name who signs the certificate and the letter. Each first line begins "1) " or
// "2) " and its second line is fixed, so the wording must lead into it; at most 79 characters.
inline constexpr std::array<std::string_view, 3> kAwardOfficeAddress = {
    "Presidential Sports Award Office",
    "Post Office Box 7204",
    "Harrowgate Springs, ST 00000",
};
inline constexpr std::string_view kAwardItemOne =
    "1) A certificate of achievement from the Head of State, personalized with your";
inline constexpr std::string_view kAwardItemTwo =
    "2) A letter of congratulations signed by Dr. Tamsin Orlevay, Chairman of";

}  // namespace kelv::data
