#include "midi_reader.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace testing_support {
namespace {

class bytes {
  public:
    bytes(const std::string& data, std::size_t from, std::size_t to) : data_(data), at_(from), end_(to) {}
    bool done() const { return at_ >= end_; }
    std::size_t at() const { return at_; }
    unsigned next() {
        if (done()) throw std::runtime_error("MIDI: the data ends early");
        return static_cast<unsigned char>(data_[at_++]);
    }
    unsigned peek() const { return static_cast<unsigned char>(data_.at(at_)); }
    unsigned long number(int size) {
        unsigned long value = 0;
        for (int k = 0; k < size; ++k) value = value << 8 | next();
        return value;
    }
    unsigned long variable() {
        unsigned long value = 0;
        unsigned byte = 0;
        do {
            byte = next();
            value = value << 7 | (byte & 0x7f);
        } while (byte & 0x80);
        return value;
    }
    std::string text(std::size_t size) {
        if (at_ + size > end_) throw std::runtime_error("MIDI: the data ends early");
        std::string out = data_.substr(at_, size);
        at_ += size;
        return out;
    }

  private:
    const std::string& data_;
    std::size_t at_;
    std::size_t end_;
};

void read_track(const std::string& data, std::size_t from, std::size_t to, int track, midi_file& file) {
    bytes in(data, from, to);
    long long now = 0;
    unsigned status = 0;
    std::map<int, std::vector<long long>> sounding;  // pitch + 128 * channel: starts not yet ended
    while (!in.done()) {
        now += static_cast<long long>(in.variable());
        if (in.peek() & 0x80) status = in.next();
        if (status == 0xff) {
            const unsigned type = in.next();
            const std::string body = in.text(in.variable());
            if (type == 0x59 && body.size() == 2) {
                file.keys.push_back({track, now, static_cast<signed char>(body[0]), body[1] != 0});
            } else if (type == 0x51 && body.size() == 3) {
                const unsigned long micros =
                    static_cast<unsigned long>(static_cast<unsigned char>(body[0])) << 16 |
                    static_cast<unsigned long>(static_cast<unsigned char>(body[1])) << 8 |
                    static_cast<unsigned char>(body[2]);
                file.tempos.push_back({now, 60.0e6 / static_cast<double>(micros)});
            }
            continue;
        }
        if (status == 0xf0 || status == 0xf7) {
            in.text(in.variable());
            continue;
        }
        const unsigned kind = status & 0xf0;
        const int channel = static_cast<int>(status & 0x0f);
        const unsigned first = in.next();
        const unsigned second = kind == 0xc0 || kind == 0xd0 ? 0 : in.next();
        const int key = static_cast<int>(first) + 128 * channel;
        if (kind == 0x90 && second > 0) {
            sounding[key].push_back(now);
        } else if (kind == 0x80 || kind == 0x90) {
            auto& starts = sounding[key];
            if (starts.empty()) continue;
            file.notes.push_back({track, static_cast<int>(first), starts.front(), now});
            starts.erase(starts.begin());
        }
    }
}

}  // namespace

midi_file read_midi(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("MIDI: cannot open " + path);
    const std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    bytes head(data, 0, data.size());
    if (head.text(4) != "MThd" || head.number(4) != 6) throw std::runtime_error("MIDI: no header in " + path);
    head.number(2);  // format
    const auto tracks = head.number(2);
    midi_file file;
    file.ticks_per_quarter = static_cast<int>(head.number(2));
    for (unsigned long track = 0; track < tracks; ++track) {
        if (head.text(4) != "MTrk")
            throw std::runtime_error("MIDI: track " + std::to_string(track) + " missing");
        const auto size = head.number(4);
        const std::size_t from = head.at();
        read_track(data, from, from + size, static_cast<int>(track), file);
        head.text(size);
    }
    std::stable_sort(file.notes.begin(), file.notes.end(), [](const midi_note& a, const midi_note& b) {
        return a.track != b.track ? a.track < b.track : a.start < b.start;
    });
    return file;
}

}  // namespace testing_support
