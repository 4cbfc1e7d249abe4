#pragma once
// convert-ly without Python, for the text the library writes. convert-ly costs a Python start-up per score
// (0.1-0.3 s); the library's scores need only a handful of its rules, and those in the few forms the library
// writes them. The converter gives convert-ly's result and messages only where it can vouch that they are
// byte for byte what convert-ly 2.24.1 would give (`convert-ly --from=<start> -e <copy>`); anything that one
// of convert-ly's rules could touch in a way it does not reproduce (a caller's own text through
// score_file(), markup or Scheme of their own, another convert-ly) leaves the conversion to convert-ly.
//
// STAVEWRIGHT_NATIVE_CONVERSION=0 in the environment always leaves it to convert-ly.

#include <optional>
#include <string>
#include <string_view>

namespace stavewright::native_conversion {

/// What convert-ly would have done: the converted text and its messages on standard error.
struct conversion {
    std::string text;
    std::string messages;
};

/// Whether the environment lets the converter stand in for convert-ly (STAVEWRIGHT_NATIVE_CONVERSION is
/// not "0").
bool enabled();

/// Whether `convert_ly` is the convert-ly that the converter mirrors: LilyPond 2.24.1's script, with the
/// rules and the messages module it loads, each byte for byte as the converter knows them (found once per
/// program for each path).
bool mirrored(const std::string& convert_ly);

/// convert-ly's result for `content`, read from the file `file_name`, converted from version `from` to the
/// latest, as `convert-ly --from=<from> -e <file_name>` gives it; nothing where the converter cannot vouch
/// for every byte. Only the text decides: whether `convert_ly` is the mirrored one is asked separately.
std::optional<conversion> convert(std::string_view content, std::string_view file_name, std::string_view from);

/// convert() with the reason for a refusal: what in the text (or the start version, or the file name) the
/// converter cannot vouch for, such as "the rule of 2.21.0".
struct attempt {
    std::optional<conversion> result;
    std::string refused;
};
attempt try_convert(std::string_view content, std::string_view file_name, std::string_view from);

/// What `convert_ly --from=<from> -e <file_name>` would make of the file and say, when the environment allows
/// the converter, `convert_ly` is mirrored and the converter vouches for the file's text; nothing otherwise.
/// The file itself stays as it is: the caller writes the result where it needs it.
std::optional<conversion> convert_file(const std::string& convert_ly, const std::string& file_name,
                                       std::string_view from);

}  // namespace stavewright::native_conversion
