#include "audio_render.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#if STAVEWRIGHT_FLUIDSYNTH
#include <fluidsynth.h>
// Debian's FluidSynth works on GLib, and reads SoundFonts through libinstpatch, which speaks through GLib.
#if __has_include(<glib.h>)
#include <dlfcn.h>
#include <glib.h>
#define STAVEWRIGHT_GLIB_MESSAGES 1
#endif
#endif

namespace stavewright::audio_render {
namespace {

std::atomic<int> loads{0};

}  // namespace

const char* extension(format kind) {
    switch (kind) {
        case format::wav:
            return ".wav";
        case format::flac:
            return ".flac";
        case format::ogg:
            return ".ogg";
    }
    return ".wav";
}

int soundfont_loads() {
    return loads.load();
}

#if !STAVEWRIGHT_FLUIDSYNTH

bool available() {
    return false;
}

std::optional<std::string> render(const std::string&, const std::string&, format, const std::string&) {
    return "this library was built without FluidSynth (install libfluidsynth-dev and build it again)";
}

#else

namespace {

/// FluidSynth's file types and sample formats for each kind (its "oga" is Ogg Vorbis).
struct file_kind {
    const char* type;
    const char* sample_format;
};

file_kind file_kind_of(format kind) {
    switch (kind) {
        case format::wav:
            return {"wav", "s16"};
        case format::flac:
            return {"flac", "s16"};
        case format::ogg:
            return {"oga", "s16"};
    }
    return {"wav", "s16"};
}

/// FluidSynth's messages, which it would print on the console: kept for the problem text of a failed render
/// and otherwise dropped. They are collected under the synthesizer's lock.
std::string fluid_messages;

void keep(const char* message) {
    if (message != nullptr && fluid_messages.size() < 2000) fluid_messages.append(message).append("; ");
}

void keep_message(int level, const char* message, void*) {
    if (level <= FLUID_WARN) keep(message);
}

void quieten_fluidsynth() {
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, keep_message, nullptr);
}

#if STAVEWRIGHT_GLIB_MESSAGES

/// GLib's messages while a render runs. A malformed SoundFont makes libinstpatch print a GLib "CRITICAL"
/// line on standard error beside FluidSynth's own error: such lines, warnings and criticals, join
/// FluidSynth's messages instead, and the rest is dropped as FluidSynth's chatter is. GLib is FluidSynth's
/// library, not this one's, so its log functions are looked up in the process and the library links nothing
/// more. The handlers are GLib's per-domain ones, added for the render and removed after it, which leaves the
/// program's own handlers as they were. Meanwhile a message of another thread goes to GLib's default
/// handler, and one that ends the program (an error, or a critical made fatal by G_DEBUG) is no handler's
/// here and reaches the console before the end.
class glib_messages_kept {
  public:
    glib_messages_kept() {
        if (!add_ || !remove_ || !pass_on) return;
        rendering = true;
        for (std::size_t k = 0; k < domains.size(); ++k)
            handlers_[k] = add_(domains[k], kept_levels, &keep_glib_message, nullptr);
    }
    glib_messages_kept(const glib_messages_kept&) = delete;
    glib_messages_kept& operator=(const glib_messages_kept&) = delete;
    ~glib_messages_kept() {
        rendering = false;
        for (std::size_t k = 0; k < domains.size(); ++k)
            if (handlers_[k] != 0) remove_(domains[k], handlers_[k]);
    }

  private:
    template <class function>
    static function look_up(const char* name) {
        return reinterpret_cast<function>(::dlsym(RTLD_DEFAULT, name));
    }

    static void keep_glib_message(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (!rendering) {
            pass_on(domain, level, message, nullptr);
        } else if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
            keep(message);
        }
    }

    // Where libinstpatch's messages come from (it names no domain of its own), and GLib's and GObject's
    // own checks of what it hands them.
    static constexpr std::array<const char*, 3> domains = {nullptr, "GLib", "GLib-GObject"};
    static constexpr auto kept_levels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                    G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
    static inline thread_local bool rendering = false;
    static inline const auto pass_on = look_up<decltype(&g_log_default_handler)>("g_log_default_handler");
    const decltype(&g_log_set_handler) add_ = look_up<decltype(&g_log_set_handler)>("g_log_set_handler");
    const decltype(&g_log_remove_handler) remove_ =
        look_up<decltype(&g_log_remove_handler)>("g_log_remove_handler");
    std::array<guint, domains.size()> handlers_{};
};

#else

/// Without GLib's headers there is no GLib to quieten.
struct glib_messages_kept {};

#endif

struct settings_deleter {
    void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
struct synth_deleter {
    void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};
struct player_deleter {
    void operator()(fluid_player_t* player) const {
        fluid_player_stop(player);
        fluid_player_join(player);
        delete_fluid_player(player);
    }
};
struct renderer_deleter {
    void operator()(fluid_file_renderer_t* renderer) const { delete_fluid_file_renderer(renderer); }
};

/// The SoundFont, loaded once by a synthesizer that only holds it. Each render plays on a fresh
/// synthesizer that borrows it: a synthesizer carries state from one piece to the next (the reverb's and the
/// chorus's lines, which a reset leaves ringing), and a fresh one makes every render of a MIDI file the
/// same. One render at a time uses it.
struct loaded_synth {
    std::string soundfont;
    std::unique_ptr<fluid_settings_t, settings_deleter> settings;
    std::unique_ptr<fluid_synth_t, synth_deleter> holder;
    fluid_sfont_t* sfont = nullptr;
};

std::mutex synth_lock;
loaded_synth kept;

/// A fresh synthesizer playing the kept SoundFont, which it gives back (unfreed) when it goes.
class borrowing_synth {
  public:
    borrowing_synth() : synth_(new_fluid_synth(kept.settings.get())) {
        if (synth_ && fluid_synth_add_sfont(synth_, kept.sfont) == FLUID_FAILED) {
            delete_fluid_synth(synth_);
            synth_ = nullptr;
        }
    }
    borrowing_synth(const borrowing_synth&) = delete;
    borrowing_synth& operator=(const borrowing_synth&) = delete;
    ~borrowing_synth() {
        if (!synth_) return;
        fluid_synth_system_reset(synth_);
        fluid_synth_remove_sfont(synth_, kept.sfont);
        delete_fluid_synth(synth_);
    }
    fluid_synth_t* get() const { return synth_; }

  private:
    fluid_synth_t* synth_;
};

std::string with_messages(std::string problem) {
    if (!fluid_messages.empty()) {
        problem += " (FluidSynth: " + fluid_messages.substr(0, fluid_messages.size() - 2) + ")";
    }
    return problem;
}

/// The kept synthesizer, with `soundfont` loaded: made and loaded only when it is not so already.
std::optional<std::string> prepare(const std::string& soundfont) {
    if (kept.holder && kept.soundfont == soundfont) return std::nullopt;
    // The synthesizer goes before the settings it reads.
    kept.sfont = nullptr;
    kept.holder.reset();
    kept.settings.reset();
    kept.soundfont.clear();
    std::unique_ptr<fluid_settings_t, settings_deleter> settings(new_fluid_settings());
    if (!settings) return with_messages("FluidSynth cannot make its settings");
    // The player follows the rendered samples, not the clock: as fast as the machine goes, the same result
    // every time. One core, so that voices mix in one order.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    fluid_settings_setint(settings.get(), "synth.lock-memory", 0);
    fluid_settings_setint(settings.get(), "synth.cpu-cores", 1);
    fluid_settings_setnum(settings.get(), "synth.sample-rate", 44100.0);
    std::unique_ptr<fluid_synth_t, synth_deleter> holder(new_fluid_synth(settings.get()));
    if (!holder) return with_messages("FluidSynth cannot make its synthesizer");
    const int id = fluid_synth_sfload(holder.get(), soundfont.c_str(), 1);
    fluid_sfont_t* sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(holder.get(), id);
    if (sfont == nullptr) return with_messages("FluidSynth cannot load the SoundFont " + soundfont);
    ++loads;
    kept = {soundfont, std::move(settings), std::move(holder), sfont};
    return std::nullopt;
}

/// A temporary name beside `audio`, made as an empty file of this run's own; header sweeps away what a killed
/// run left (the prefix is the engraving directory's).
std::optional<std::string> temporary_beside(const std::string& audio, format kind, std::string& problem) {
    const std::filesystem::path at(audio);
    const std::string ext = extension(kind);
    std::string pattern = (at.has_parent_path() ? at.parent_path().string() + "/" : std::string()) +
                          "temp_ENGRAVE-XXXXXX" + ext;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
    if (fd < 0) {
        problem = "cannot make a temporary file beside " + audio + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The audio file is the user's, readable as the PDF is; mkstemps keeps it to its owner.
    ::fchmod(fd, 0644);
    ::close(fd);
    return pattern;
}

std::optional<std::string> render_with_kept(const std::string& midi, const std::string& temporary,
                                            format kind) {
    const borrowing_synth fresh;
    fluid_synth_t* synth = fresh.get();
    if (synth == nullptr) return with_messages("FluidSynth cannot make its synthesizer");
    const auto [type, sample_format] = file_kind_of(kind);
    fluid_settings_setstr(kept.settings.get(), "audio.file.name", temporary.c_str());
    fluid_settings_setstr(kept.settings.get(), "audio.file.type", type);
    fluid_settings_setstr(kept.settings.get(), "audio.file.format", sample_format);
    fluid_settings_setstr(kept.settings.get(), "audio.file.endian", "auto");

    std::unique_ptr<fluid_player_t, player_deleter> player(new_fluid_player(synth));
    if (!player) return with_messages("FluidSynth cannot make its MIDI player");
    if (fluid_player_add(player.get(), midi.c_str()) != FLUID_OK)
        return with_messages("FluidSynth cannot read the MIDI file " + midi);
    std::unique_ptr<fluid_file_renderer_t, renderer_deleter> renderer(new_fluid_file_renderer(synth));
    if (!renderer) return with_messages("FluidSynth cannot write " + temporary);
    if (fluid_player_play(player.get()) != FLUID_OK) return with_messages("FluidSynth cannot play " + midi);
    while (fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING) {
        if (fluid_file_renderer_process_block(renderer.get()) != FLUID_OK)
            return with_messages("FluidSynth failed writing " + temporary);
    }
    if (fluid_player_get_status(player.get()) != FLUID_PLAYER_DONE)
        return with_messages("FluidSynth could not play " + midi + " to its end");
    // The last notes ring out (their release, the reverb) for up to two seconds.
    const int block = [&] {
        int size = 64;
        fluid_settings_getint(kept.settings.get(), "audio.period-size", &size);
        return size > 0 ? size : 64;
    }();
    for (int samples = 0; samples < 2 * 44100 && fluid_synth_get_active_voice_count(synth) > 0;
         samples += block) {
        if (fluid_file_renderer_process_block(renderer.get()) != FLUID_OK)
            return with_messages("FluidSynth failed writing " + temporary);
    }
    player.reset();
    renderer.reset();  // closes the file
    return std::nullopt;
}

}  // namespace

bool available() {
    return true;
}

std::optional<std::string> render(const std::string& midi, const std::string& audio, format kind,
                                  const std::string& soundfont) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(soundfont, ignored))
        return "the SoundFont " + soundfont + " is missing" +
               (soundfont == standard_soundfont ? std::string(" (install fluid-soundfont-gm)")
                                                : std::string());
    if (!std::filesystem::is_regular_file(midi, ignored)) return "the MIDI file " + midi + " is missing";

    const std::lock_guard<std::mutex> hold(synth_lock);
    const glib_messages_kept glib_messages;
    quieten_fluidsynth();
    fluid_messages.clear();
    if (auto problem = prepare(soundfont)) return problem;
    std::string problem;
    const auto temporary = temporary_beside(audio, kind, problem);
    if (!temporary) return problem;
    if (auto failed = render_with_kept(midi, *temporary, kind)) {
        std::filesystem::remove(*temporary, ignored);
        return failed;
    }
    std::error_code error;
    std::filesystem::rename(*temporary, audio, error);
    if (error) {
        std::filesystem::remove(*temporary, ignored);
        return "cannot rename the rendered " + audio + ": " + error.message();
    }
    return std::nullopt;
}

#endif

}  // namespace stavewright::audio_render
