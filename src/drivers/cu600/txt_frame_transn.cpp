#include "drivers/cu600/txt_frame_transn.h"

#include <algorithm>
#include <atomic>

#include "drivers/cu600/cu600_unit.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"

namespace driver {
namespace {

// Program time of the last full transmission of any transmitter.
std::atomic<double> theLastFullTransmission{0.0};

}  // namespace

Cu600TxtFrameTransn::Cu600TxtFrameTransn(std::uint32_t pdoIndex, std::string name, canopen::ICanopen& link)
    : _tpdo(pdoIndex, canopen::kWholePdo, std::move(name), &link) {}

void Cu600TxtFrameTransn::init() {
    _tpdo.init();
}

void Cu600TxtFrameTransn::resize(unsigned size) {
    os::Lock lock(_lock);
    _size = size;
    _sentText.assign(size, ' ');
    _sentMask.assign(size, false);
}

unsigned Cu600TxtFrameTransn::_firstChange(const std::uint8_t* text, const std::uint8_t* mask) const {
    // Without a mask the whole text goes.
    if (mask == nullptr) return 0;
    unsigned d = 0;
    while (d < _size && text[d] == _sentText[d]) ++d;
    unsigned m = 0;
    while (m < _size && (mask[m] == '*') == _sentMask[m]) ++m;
    return std::min(d, m);
}

std::vector<Cu600TxtFrameTransn::Frame> Cu600TxtFrameTransn::_buildFrames(unsigned start) const {
    std::vector<Frame> frames{kHighlightOff};
    bool on = false;
    const auto marked = [this](unsigned p) { return p < _size && _sentMask[p]; };
    unsigned p = start;
    while (p < _size) {
        if (marked(p) != on) {
            on = !on;
            frames.push_back(on ? kHighlightOn : kHighlightOff);
            continue;
        }
        Frame frame{};
        frame[0] = static_cast<std::uint8_t>(p);
        unsigned k = 0;
        while (k < kRunLength && marked(p + k) == on) {
            frame[1 + k] = p + k < _size ? recodeCabChar(_sentText[p + k]) : 0;
            ++k;
        }
        frames.push_back(frame);
        p += k;
    }
    return frames;
}

void Cu600TxtFrameTransn::transmit(const std::uint8_t* text, const std::uint8_t* mask) {
    os::Lock lock(_lock);
    unsigned start;
    const double now = os::time();
    if (now - theLastFullTransmission.load() > kFullRefresh) {
        theLastFullTransmission.store(now);
        start = 0;
    } else {
        start = _firstChange(text, mask);
    }
    for (unsigned i = 0; i < _size; ++i) {
        _sentText[i] = text[i];
        _sentMask[i] = mask != nullptr && mask[i] == '*';
    }
    const std::vector<Frame> frames = _buildFrames(start);
    _tpdo.set(kBegin);
    for (const Frame& frame : frames) _tpdo.set(frame);
    _tpdo.set(kEnd);
}

}  // namespace driver
