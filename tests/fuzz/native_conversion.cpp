// Fuzz target: the native converter on any text, from any start version. It either refuses or gives a text
// that carries convert-ly's \version statement and convert-ly's messages; a sanitizer report or a broken
// promise aborts.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native_conversion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the start: the versions the engravers convert from, and some no converter knows.
    static constexpr std::string_view starts[] = {"2.18.0", "2.17.95", "2.19.82", "2.22.1", "2.16.0",
                                                  "2.24.0", "2.18",    "x"};
    if (size == 0) return 0;
    const std::string_view from = starts[data[0] % std::size(starts)];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto result = stavewright::native_conversion::try_convert(text, "score.ly", from);
    if (!result.result) {
        if (result.refused.empty()) std::abort();
        return 0;
    }
    if (result.result->text.find("\\version \"2.24.0\"") == std::string::npos) std::abort();
    if (!result.result->messages.starts_with("convert-ly (GNU LilyPond) 2.24.1\n\n") ||
        !result.result->messages.ends_with(", 2.24.0\n\n\n"))
        std::abort();
    return 0;
}
