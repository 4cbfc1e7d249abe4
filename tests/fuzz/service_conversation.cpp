// The engraving service's conversation as each end reads it: a footer's request as the service parses it,
// and the service's answer as the footer parses it, arriving in pieces of any size. Neither may crash, throw
// or read past its bytes. A whole request is exactly the one form a footer writes (numbers are digits only,
// so no other spelling of the sizes gets through), and an answer reads the same whichever pieces it comes in.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engraving_service.hpp"

namespace {

namespace service = stavewright::engraving_service;

void check(bool holds) {
    if (!holds) std::abort();
}

void read_as_request(std::string_view bytes) {
    const service::request asked = service::read_request(bytes);
    if (asked.now != service::request::state::whole) return;
    const std::string written = "engrave " + std::to_string(asked.directory.size()) + " " +
                                std::to_string(asked.file.size()) + "\n" + asked.directory + asked.file;
    check(written == bytes);
}

void read_as_answer(std::string_view bytes, std::uint8_t seed) {
    service::answer_reader whole;
    whole.feed(bytes);
    // The same bytes in pieces of 1 to 16 bytes, their sizes drawn from the first byte.
    service::answer_reader pieces;
    std::uint32_t draw = seed;
    for (std::size_t at = 0; at < bytes.size();) {
        draw = draw * 1103515245U + 12345U;
        const std::size_t size = 1 + (draw >> 16) % 16;
        pieces.feed(bytes.substr(at, size));
        at += size;
    }
    check(whole.now() == pieces.now());
    if (whole.now() != service::answer_reader::state::whole) return;
    check(whole.result().messages == pieces.result().messages);
    check(whole.result().outcome.exit_code == pieces.result().outcome.exit_code);
    check(whole.result().outcome.signal == pieces.result().outcome.signal);
    check(whole.result().messages.size() <= bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    read_as_request(bytes);
    read_as_answer(bytes, data[0]);
    return 0;
}
