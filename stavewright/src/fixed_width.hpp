#pragma once
// Numbers in fixed columns: right-aligned, and a field of asterisks when the value does not fit.

#include <string>

namespace stavewright::fixed_width {

/// `value` right-aligned in `width` columns; "***..." when it needs more.
std::string integer(long long value, int width);

/// `value` rounded to `decimals` decimals, right-aligned in `width` columns; a leading zero that does not fit
/// is dropped ("-.5" in 3 columns); asterisks when even that does not fit.
std::string real(double value, int width, int decimals);

/// One blank and the value right-aligned in 11 columns: the free-form integer record of the scratch files.
std::string blank_led_integer(long long value);

}  // namespace stavewright::fixed_width
