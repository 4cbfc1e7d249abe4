#pragma once
// stavewright-engrave --serve: the engraving service that the footer hands its scores to (see
// engraving_service.hpp in the library for the conversation).

#include <string>

#include "lilypond.hpp"

namespace stavewright::engrave {

struct service_setup {
    std::string lilypond;
    lilypond::lily_version installed;
    std::string scheme;
    unsigned workers = 1;
};

/// Listens on "$XDG_RUNTIME_DIR/stavewright/engrave.socket" (or on the socket that systemd passed) and
/// engraves each score it is handed in a child of one of its LilyPond workers, until SIGTERM, SIGINT or
/// SIGHUP. Returns the program's exit status.
int serve(const service_setup& setup);

}  // namespace stavewright::engrave
