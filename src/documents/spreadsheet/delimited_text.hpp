#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace documents::spreadsheet {

// Splits comma- or tab-separated text into rows of fields. Quotes may open anywhere in a field and
// are dropped; a doubled quote inside quotes is one quote; carriage returns outside quotes are
// dropped; blank lines give no row, but a line of delimiters gives a row of empty fields. Leading
// byte order marks are skipped. Text after an unclosed quote stays in its field.
std::vector<std::vector<std::string>> split_delimited(std::string_view text, char delimiter);

}  // namespace documents::spreadsheet
