/*
 * Turns the bytes of a MIDI file into notes, key signatures and tempos, and throws at the first
 * breach of the format it finds. read_midi loads the whole file, checks the header and walks the
 * chunks with one cursor. For each chunk read_track uses a second cursor, confined to that chunk,
 * and adds up the delta times into absolute ticks. It hands meta events to read_meta. Both add to
 * the same midi_file, whose notes read_midi sorts once the tracks are read.
 */
#include "midi_reader.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace testing_support {
namespace {

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("MIDI: " + why);
}

// A cursor over data_ from at_ up to, but not including, end_. Reads check the bound before they
// move, so at_ does not pass end_ and end_ - at_ cannot wrap. The string is held by reference and
// must outlive the cursor.
class bytes {
  public:
    bytes(const std::string& data, std::size_t from, std::size_t to) : data_(data), at_(from), end_(to) {}
    bool done() const { return at_ >= end_; }
    std::size_t at() const { return at_; }
    unsigned next() {
        if (done()) refuse("the data ends early");
        return static_cast<unsigned char>(data_[at_++]);
    }
    unsigned peek() const {
        if (done()) refuse("the data ends early");
        return static_cast<unsigned char>(data_[at_]);
    }
    unsigned long number(int size) {
        unsigned long value = 0;
        for (int k = 0; k < size; ++k) value = value << 8 | next();
        return value;
    }
    // A variable-length quantity: at most four bytes.
    unsigned long variable() {
        unsigned long value = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned byte = next();
            // Seven bits a byte, highest first, with the top bit set on all but the last: 81 48
            // gives 1 * 128 + 72 = 200.
            value = value << 7 | (byte & 0x7f);
            if ((byte & 0x80) == 0) return value;
        }
        refuse("a variable-length number runs past four bytes");
    }
    std::string text(std::size_t size) {
        if (size > end_ - at_) refuse("the data ends early");
        std::string out = data_.substr(at_, size);
        at_ += size;
        return out;
    }
    unsigned data_byte() {
        const unsigned byte = next();
        if (byte & 0x80)
            refuse("data byte " + std::to_string(byte) + " at " + std::to_string(at_ - 1) +
                   " is 128 or more");
        return byte;
    }

  private:
    const std::string& data_;
    std::size_t at_;
    std::size_t end_;
};

void read_meta(unsigned type, const std::string& body, int track, long long now, midi_file& file) {
    // Does no bounds check, so expect_size has to run before it in each branch.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(body[k]); };
    const auto expect_size = [&](std::size_t size, const char* what) {
        if (body.size() != size) {
            refuse(std::string(what) + " of " + std::to_string(body.size()) + " bytes in track " +
                   std::to_string(track) + " (it has " + std::to_string(size) + ")");
        }
    };
    if (type == 0x51) {
        expect_size(3, "a tempo");
        // Highest byte first: 07 A1 20 is 500000 microseconds, which makes 120 quarters a minute.
        const long micros = static_cast<long>(byte(0)) << 16 | static_cast<long>(byte(1)) << 8 | byte(2);
        if (micros == 0) refuse("a tempo of 0 microseconds a quarter");
        file.tempos.push_back({now, 60.0e6 / static_cast<double>(micros), micros});
    } else if (type == 0x59) {
        expect_size(2, "a key signature");
        // The byte is in two's complement: FD is -3, three flats. Without the signed cast it would
        // read as 253 and be refused.
        const int fifths = static_cast<signed char>(byte(0));
        if (fifths < -7 || fifths > 7) refuse("a key signature of " + std::to_string(fifths) + " fifths");
        if (byte(1) > 1) refuse("a key signature of mode " + std::to_string(byte(1)));
        file.keys.push_back({track, now, fifths, byte(1) != 0});
    } else if (type == 0x58) {
        expect_size(4, "a time signature");
    } else if (type == 0x2f) {
        expect_size(0, "an end of track");
    }
}

void read_track(const std::string& data, std::size_t from, std::size_t to, int track, midi_file& file) {
    bytes in(data, from, to);
    long long now = 0;
    unsigned status = 0;
    bool ended = false;
    std::map<int, std::vector<long long>> sounding;  // pitch + 128 * channel: starts not yet ended
    while (!in.done()) {
        if (ended) refuse("events after the end of track " + std::to_string(track));
        now += static_cast<long long>(in.variable());
        // Peeked, not taken: a byte below 0x80 is already the first data byte of a message that
        // reuses the last status, and data_byte must still find it.
        unsigned event = in.peek();
        if (event & 0x80) {
            in.next();
        } else if (status == 0) {
            refuse("running status without a status before it in track " + std::to_string(track));
        } else {
            event = status;
        }
        if (event == 0xff) {
            const unsigned type = in.data_byte();
            const std::string body = in.text(in.variable());
            read_meta(type, body, track, now, file);
            ended = type == 0x2f;
            continue;
        }
        if (event == 0xf0 || event == 0xf7) {
            in.text(in.variable());
            continue;
        }
        if (event > 0xf0) refuse("status " + std::to_string(event) + " has no place in a file");
        status = event;  // channel messages only leave a running status
        const unsigned kind = event & 0xf0;
        const int channel = static_cast<int>(event & 0x0f);
        const unsigned first = in.data_byte();
        // Program change (0xc0) and channel pressure (0xd0) carry one data byte; reading a second
        // would swallow the next delta time.
        const unsigned second = kind == 0xc0 || kind == 0xd0 ? 0 : in.data_byte();
        const int key = static_cast<int>(first) + 128 * channel;
        // A note-on with velocity 0 counts as a note-off and goes to the next branch.
        if (kind == 0x90 && second > 0) {
            sounding[key].push_back(now);
        } else if (kind == 0x80 || kind == 0x90) {
            auto& starts = sounding[key];
            if (starts.empty()) continue;
            // The oldest start is closed first: starts at 0 and 240 with ends at 480 and 720 give
            // 0-480 and 240-720.
            file.notes.push_back({track, static_cast<int>(first), starts.front(), now});
            starts.erase(starts.begin());
        }
    }
    if (!ended) refuse("track " + std::to_string(track) + " has no end-of-track event at its end");
}

}  // namespace

midi_file read_midi(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("MIDI: cannot open " + path);
    const std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    bytes head(data, 0, data.size());
    if (head.text(4) != "MThd" || head.number(4) != 6) refuse("no header in " + path);
    const auto format = head.number(2);
    const auto tracks = head.number(2);
    if (format > 2 || (format == 0 && tracks != 1))
        refuse("format " + std::to_string(format) + " with " + std::to_string(tracks) + " tracks");
    midi_file file;
    file.ticks_per_quarter = static_cast<int>(head.number(2));
    if (file.ticks_per_quarter == 0) refuse("no ticks to a quarter");
    for (unsigned long track = 0; track < tracks; ++track) {
        if (head.text(4) != "MTrk") refuse("track " + std::to_string(track) + " missing");
        const auto size = head.number(4);
        const std::size_t from = head.at();
        if (size > data.size() - from) refuse("track " + std::to_string(track) + " runs past the file");
        read_track(data, from, from + size, static_cast<int>(track), file);
        // read_track used its own cursor, so head still stands at the start of the chunk's body
        // and has to skip it to reach the next chunk.
        head.text(size);
    }
    if (!head.done()) refuse(std::to_string(data.size() - head.at()) + " bytes after the last track");
    // Notes were added as they ended. This orders them by start within a track, and being stable
    // it leaves notes with the same start in the order they ended.
    std::stable_sort(file.notes.begin(), file.notes.end(), [](const midi_note& a, const midi_note& b) {
        return a.track != b.track ? a.track < b.track : a.start < b.start;
    });
    return file;
}

}  // namespace testing_support
