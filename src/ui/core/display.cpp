#include "ui/core/display.h"

#include <algorithm>
#include <cmath>

#include "drivers/layer/display_commands.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "ui/core/lang.h"

namespace ui {

CAdornment::CAdornment(int column, int row, std::string_view text, bool marked, std::uint32_t langId)
    : _column(column), _row(row), _marked(marked), _text(text), _langId(langId) {}

std::string CAdornment::getText() const {
    return lang::textOr(_langId, _text);
}

double clampBrightness(double fraction) {
    if (!(fraction > 0.0)) return 0.0;  // NaN too
    return std::min(fraction, 1.0);
}

CDisplay& CDisplay::instance() {
    static CDisplay display;
    return display;
}

CDisplay::CDisplay() {
    _text.fill(' ');
    _attributes.fill(kPlainAttribute);
}

void CDisplay::setText(std::string_view text) {
    os::Lock lock(_lock);
    _text.fill(' ');
    _attributes.fill(kPlainAttribute);
    const std::size_t end = std::min<std::size_t>(text.find('\0'), kCells);
    std::copy_n(text.begin(), std::min(end, text.size()), _text.begin());
}

void CDisplay::setBuffers(const std::array<char, kCells>& text, const std::array<char, kCells>& attributes) {
    os::Lock lock(_lock);
    _text = text;
    _attributes = attributes;
}

void CDisplay::setIntensity(double fraction) {
    _brightness.store(fraction, std::memory_order_relaxed);
    driver::sendDisplayCommand(std::make_unique<driver::VfdCommand>(clampBrightness(fraction)));
}

void CDisplay::clear() {
    {
        os::Lock lock(_lock);
        _text.fill(' ');
        _attributes.fill(kPlainAttribute);
    }
    refresh();
}

namespace {
// A half of the frame is taken like a C string: up to its first NUL byte, the rest blank.
void copyHalf(const std::array<char, kCells>& from, std::array<std::uint8_t, kCells>& to) {
    to.fill(' ');
    const auto end = std::find(from.begin(), from.end(), '\0');
    std::transform(from.begin(), end, to.begin(), [](char c) { return static_cast<std::uint8_t>(c); });
}
}  // namespace

driver::CabScreen CDisplay::compose() const {
    std::array<char, kCells> text;
    std::array<char, kCells> attributes;
    {
        os::Lock lock(_lock);
        text = _text;
        attributes = _attributes;
        for (const Entry& entry : _adornments) {
            const CAdornment& a = *entry.adornment;
            if (a.row() < 0 || a.row() >= kRows) throw kernel::Error("CDisplay::_displayAdornments: 124525");
            if (a.column() < 0 || a.column() >= kColumns) continue;
            const std::string s = a.getText();
            const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(kColumns - a.column()));
            const std::size_t at = static_cast<std::size_t>(a.row() * kColumns + a.column());
            for (std::size_t i = 0; i < n; ++i) {
                text[at + i] = s[i];
                if (a.isMarked()) attributes[at + i] = kMarkedAttribute;
            }
        }
    }
    driver::CabScreen frame;
    copyHalf(text, frame.text);
    copyHalf(attributes, frame.attributes);
    return frame;
}

void CDisplay::refresh() {
    const driver::CabScreen frame = compose();
    driver::VfdCommand::FrameBytes bytes;
    std::copy(frame.text.begin(), frame.text.end(), bytes.begin());
    std::copy(frame.attributes.begin(), frame.attributes.end(), bytes.begin() + kCells);
    driver::sendDisplayCommand(std::make_unique<driver::VfdCommand>(bytes, clampBrightness(getIntensity())));
}

int CDisplay::addAdornment(std::unique_ptr<CAdornment> adornment) {
    os::Lock lock(_lock);
    const int handle = ++_lastHandle;
    _adornments.push_back({handle, std::move(adornment)});
    return handle;
}

void CDisplay::removeAdornment(int handle) {
    std::unique_ptr<CAdornment> removed;  // deleted outside the lock
    os::Lock lock(_lock);
    const auto it =
        std::find_if(_adornments.begin(), _adornments.end(), [&](const Entry& e) { return e.handle == handle; });
    if (it == _adornments.end()) return;
    removed = std::move(it->adornment);
    _adornments.erase(it);
}

void CDisplay::clearAdornments() {
    std::vector<Entry> removed;
    os::Lock lock(_lock);
    removed.swap(_adornments);
}

}  // namespace ui
