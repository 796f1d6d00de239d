#pragma once
#include <string>
#include <string_view>

namespace common {

// MD5 of data as hexadecimal: 32 lower-case digits by default, upper case with
// upper_case, the middle 16 (characters 9 to 24) with short16.
std::string md5_hex(std::string_view data, bool upper_case = false, bool short16 = false);

}  // namespace common
