// Sound files played through ALSA on a player thread of their own, so that the caller never waits. A new sound cuts
// the one playing; without a sound device nothing is heard and nothing is reported.
#include <algorithm>
#include <alsa/asoundlib.h>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/misc.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace platform::sound {
namespace {

constexpr std::int64_t kChunkMs = 50;  // between two looks at the request, ms

/// The PCM samples of a WAV file.
struct Wave {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned frameBytes = 0;
    std::string samples;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

/// Reads the "fmt " and "data" chunks of an integer PCM WAV file; every length is checked against the file.
bool parseWave(const std::string& file, Wave& wave) {
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return false;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint32_t length = le32(file, at + 4);
        const std::size_t body = at + 8;
        if (length > file.size() - body) {
            // A data chunk cut short by a truncated file still plays what is there.
            if (file.compare(at, 4, "data") != 0) return false;
        }
        const std::size_t available = std::min<std::size_t>(length, file.size() - body);
        if (file.compare(at, 4, "fmt ") == 0) {
            if (available < 16 || le16(file, body) != 1) return false;  // integer PCM only
            wave.channels = le16(file, body + 2);
            wave.rate = le32(file, body + 4);
            const unsigned bits = le16(file, body + 14);
            switch (bits) {
                case 8:
                    wave.format = SND_PCM_FORMAT_U8;
                    break;
                case 16:
                    wave.format = SND_PCM_FORMAT_S16_LE;
                    break;
                case 24:
                    wave.format = SND_PCM_FORMAT_S24_3LE;
                    break;
                case 32:
                    wave.format = SND_PCM_FORMAT_S32_LE;
                    break;
                default:
                    return false;
            }
            if (wave.channels == 0 || wave.channels > 8 || wave.rate == 0) return false;
            wave.frameBytes = wave.channels * bits / 8;
            haveFormat = true;
        } else if (file.compare(at, 4, "data") == 0) {
            if (!haveFormat) return false;
            wave.samples = file.substr(body, available - available % wave.frameBytes);
            return true;
        }
        at = body + available + (available & 1);  // chunks are padded to even lengths
    }
    return false;
}

void silentErrors(const char*, int, const char*, int, const char*, ...) {}

/// The one player: the latest request (a path, or nothing to stop) and a generation number that tells the player
/// thread when the request changed. `_mutex` guards both.
class Player {
public:
    static Player& instance() {
        static Player player;
        return player;
    }

    void request(std::string path) {
        _mutex.lock();
        _path = std::move(path);
        ++_generation;
        if (!_thread.isStarted() && !_path.empty()) _thread.start([this] { run(); }, {"SoundPlayer", 0, 0});
        _changed.notifyAll();
        _mutex.unlock();
    }

private:
    Player() { snd_lib_error_set_handler(silentErrors); }
    ~Player() {
        _thread.cancel();
        _thread.join(-1);
    }

    void run() {
        std::uint64_t seen = 0;
        for (;;) {
            _mutex.lock();
            while (_generation == seen) {
                try {
                    _changed.wait(_mutex);
                } catch (const Cancelled&) {
                    _mutex.unlock();
                    throw;
                }
            }
            seen = _generation;
            const std::string path = _path;
            _mutex.unlock();
            if (!path.empty()) play(path, seen);
        }
    }

    bool isCurrent(std::uint64_t generation) {
        _mutex.lock();
        const bool current = _generation == generation;
        _mutex.unlock();
        return current;
    }

    void play(const std::string& path, std::uint64_t generation) {
        Wave wave;
        const auto file = fs::readFile(path);
        if (!file || !parseWave(*file, wave)) return;
        snd_pcm_t* pcm = nullptr;
        // Opened without blocking, so that a busy device is skipped rather than waited for.
        if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) != 0) return;
        struct Closer {
            snd_pcm_t* pcm;
            ~Closer() {
                snd_pcm_drop(pcm);
                snd_pcm_close(pcm);
            }
        } closer{pcm};
        if (snd_pcm_set_params(pcm, wave.format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels, wave.rate, 1, 200'000) !=
            0)
            return;
        snd_pcm_nonblock(pcm, 0);
        const std::size_t chunkFrames = std::max<std::size_t>(1, wave.rate * kChunkMs / 1000);
        const std::size_t frames = wave.samples.size() / wave.frameBytes;
        for (std::size_t done = 0; done < frames;) {
            if (!isCurrent(generation)) return;  // cut by a newer sound or by stop
            checkpoint();
            const std::size_t count = std::min(chunkFrames, frames - done);
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, wave.samples.data() + done * wave.frameBytes,
                                                       static_cast<snd_pcm_uframes_t>(count));
            if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
            if (written < 0) return;
            done += static_cast<std::size_t>(written);
        }
        // Let the tail play out unless something cuts it.
        while (isCurrent(generation)) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm, &delay) != 0 || delay <= 0) break;
            sleepMs(kChunkMs);
        }
    }

    Mutex _mutex{"SoundPlayer"};
    CondVar _changed{"SoundPlayer"};
    std::string _path;
    std::uint64_t _generation = 0;
    Thread _thread;  // last, so that it is joined before the rest goes
};

}  // namespace

void play(std::string_view path) {
    Player::instance().request(std::string(path));
}

void stop() {
    Player::instance().request({});
}

}  // namespace platform::sound
