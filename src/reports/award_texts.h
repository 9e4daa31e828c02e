// The award printout's texts of this installation. Edit them here only.
#pragma once

#include <array>
#include <string_view>

namespace kelv::reports {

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

}  // namespace kelv::reports
