#pragma once
// Numbers in fixed columns: right-aligned, and a field of asterisks when the value does not fit.

#include <string>
#include <string_view>

namespace stavewright::fixed_width {

/// `value` right-aligned in `width` columns; "***..." when it needs more.
std::string integer(long long value, int width);

/// `value` rounded to `decimals` decimals, right-aligned in `width` columns; a leading zero that does not fit
/// is dropped ("-.5" in 3 columns); asterisks when even that does not fit.
std::string real(double value, int width, int decimals);

/// One blank and the value right-aligned in 11 columns: the free-form integer record of the scratch files.
std::string blank_led_integer(long long value);

/// True when integer(value, width) writes the value itself, not asterisks.
bool fits(long long value, int width);

/// True when real(value, width, decimals) writes the value itself: finite and not asterisks.
bool fits(double value, int width, int decimals);

/// integer(value, width); throws stavewright::error naming `routine` and `what` when it would be asterisks.
std::string checked_integer(long long value, int width, std::string_view routine, std::string_view what);

/// real(value, width, decimals); throws stavewright::error naming `routine` and `what` when the value is not
/// finite or would be asterisks.
std::string checked_real(double value, int width, int decimals, std::string_view routine,
                         std::string_view what);

}  // namespace stavewright::fixed_width
