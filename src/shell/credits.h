// The texts of this installation on the start-up screen: the credits, the product's name and
// notice, the name in block letters. Edit them here only.
#pragma once

#include <array>
#include <string_view>

namespace kelv::shell {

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

}  // namespace kelv::shell
