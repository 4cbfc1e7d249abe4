#include "midi_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "test_support.hpp"

namespace testing_support {
namespace {

struct cursor {
    const std::string& bytes;
    std::size_t at = 0;
    std::size_t end = 0;
    bool ok = true;

    int byte() {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned char>(bytes[at++]);
    }
    long long number(int size) {
        long long value = 0;
        for (int k = 0; k < size; ++k) value = value << 8 | byte();
        return value;
    }
    long long variable() {
        long long value = 0;
        for (int k = 0; k < 4; ++k) {
            const int b = byte();
            value = value << 7 | (b & 0x7f);
            if ((b & 0x80) == 0) return value;
        }
        ok = false;
        return value;
    }
};

void read_track(cursor& c, int track, midi_contents& out) {
    long long now = 0;
    int status = 0;
    std::map<std::pair<int, int>, std::vector<long long>> sounding;  // (channel, pitch) -> starts
    while (c.ok && c.at < c.end) {
        now += c.variable();
        int first = c.byte();
        if (first == 0xff) {
            const int type = c.byte();
            const long long length = c.variable();
            const std::size_t data = c.at;
            if (type == 0x59) {
                if (length != 2) out.fault = "a key signature of length " + std::to_string(length);
                const int fifths = static_cast<std::int8_t>(c.byte());
                const int mode = c.byte();
                out.keys.push_back({track, now, fifths, mode == 1});
                if (fifths < -7 || fifths > 7)
                    out.fault = "a key signature of " + std::to_string(fifths) + " fifths";
            }
            c.at = data + static_cast<std::size_t>(length);
            if (type == 0x2f) break;
            continue;
        }
        if (first == 0xf0 || first == 0xf7) {
            c.at += static_cast<std::size_t>(c.variable());
            continue;
        }
        int data1 = 0;
        if (first & 0x80) {
            status = first;
            data1 = c.byte();
        } else {
            data1 = first;  // running status
        }
        const int kind = status & 0xf0, channel = status & 0x0f;
        const int data2 = kind == 0xc0 || kind == 0xd0 ? 0 : c.byte();
        if (kind == 0x90 && data2 > 0) {
            sounding[{channel, data1}].push_back(now);
        } else if (kind == 0x80 || (kind == 0x90 && data2 == 0)) {
            auto& starts = sounding[{channel, data1}];
            if (!starts.empty()) {
                out.notes.push_back({track, starts.front(), now, data1});
                starts.erase(starts.begin());
            }
        }
    }
}

}  // namespace

midi_contents read_midi(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    midi_contents out;
    cursor c{bytes, 0, bytes.size()};
    if (bytes.compare(0, 4, "MThd") != 0) {
        out.fault = "no MThd";
        return out;
    }
    c.at = 4;
    const long long header = c.number(4);
    c.number(2);  // format
    const int tracks = static_cast<int>(c.number(2));
    out.ticks_per_quarter = static_cast<int>(c.number(2));
    c.at = 8 + static_cast<std::size_t>(header);
    for (int track = 0; track < tracks && c.ok; ++track) {
        if (bytes.compare(c.at, 4, "MTrk") != 0) {
            out.fault = "track " + std::to_string(track) + " has no MTrk";
            break;
        }
        c.at += 4;
        const auto length = static_cast<std::size_t>(c.number(4));
        cursor t{bytes, c.at, std::min(bytes.size(), c.at + length)};
        read_track(t, track, out);
        if (!t.ok) out.fault = "track " + std::to_string(track) + " ends inside an event";
        c.at += length;
    }
    std::sort(out.notes.begin(), out.notes.end(), [](const midi_note& a, const midi_note& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    return out;
}

}  // namespace testing_support
