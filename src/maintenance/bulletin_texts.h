// The bulletins screen's texts of this installation. Edit them here only.
#pragma once

#include <array>
#include <string_view>

namespace kelv::maintenance {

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

}  // namespace kelv::maintenance
