#pragma once

#include <QString>

// The numerals 零 to 二十 that name question groups.
namespace ChineseNumerals {

// The numeral of n for 0 <= n <= 20; any other n is written in decimal
// digits, so a group beyond the table still gets a readable name.
QString text(int n);

} // namespace ChineseNumerals
