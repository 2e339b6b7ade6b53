/*
 * Edits the typed fields of a value dialog as text, one key at a time, and reads a number out of
 * that text only when asked. The integer and float fields handle the function key themselves and
 * leave digits and erasing to one shared routine, steered by the field width and by whether
 * editing has begun. Typing is not checked against the range, so the validity check belongs before
 * any use of the number.
 */
#include "ui/core/values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kernel/util/format.h"
#include "ui/core/keys.h"

namespace ui {

namespace {

int digitCount(long long value) {
    return static_cast<int>(std::to_string(std::llabs(value)).size());
}

std::string padded(std::string text, int width) {
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

}  // namespace

void CUIValue::numberKey(Key key) {
    if (const std::optional<char> c = keyToChar(key)) {
        // With width 3 and a shown 060, typing 4 refills the field to 000 and shifts it to 004; a
        // further 5 gives 045. Erasing then yields 004 again, the zero in front keeping the width.
        if (!_edited) _text.assign(static_cast<std::size_t>(std::max(_width, 0)), '0');
        if (static_cast<int>(_text.size()) >= _width && !_text.empty()) _text.erase(0, 1);
        _text += *c;
        _edited = true;
    } else if (key == Key::List) {
        if (_edited) {
            if (!_text.empty()) _text.pop_back();
            _text.insert(0, "0");
        } else {
            _text.assign(static_cast<std::size_t>(std::max(_width, 0)), '0');
        }
    }
}

CUIIntValue::CUIIntValue(std::uint16_t id, int value, int min, int max)
    : CUIValue(id, ValueType::Integer, 0), _min(min), _max(max) {
    if (value >= 0) {
        _width = digitCount(max);
        setText(padded(std::to_string(value), _width));
    } else {
        // A place for the sign plus the digits of the longer bound: min -50 and max 100 give 1 + 1
        // + 3 - 1 = 4. Widening before llabs matters, as the magnitude of the lowest int does not
        // fit an int.
        _width =
            1 + ((min < 0 || max < 0) ? 1 : 0) +
            digitCount(std::max(std::llabs(static_cast<long long>(min)), std::llabs(static_cast<long long>(max)))) - 1;
        setText(std::to_string(value));
    }
}

void CUIIntValue::key(Key key) {
    if (key == Key::Function) {
        if (!_minusArmed) {
            _minusArmed = true;
            return;
        }
        // The minus replaces the number; the digits typed next follow it.
        _text.assign(static_cast<std::size_t>(std::max(_width - 1, 0)), ' ');
        _text += '-';
        _minusArmed = false;
        // Without this mark the next digit would refill the field with zeros and wipe the minus.
        // At width 4 a typed 5 leaves two blanks and -5, and atoi skips the blanks.
        _edited = true;
        return;
    }
    numberKey(key);
}

bool CUIIntValue::isValid() const {
    const int v = std::atoi(text().c_str());
    return _min <= v && v <= _max;
}

int CUIIntValue::getInt() const {
    return std::atoi(text().c_str());
}

CUIFloatValue::CUIFloatValue(std::uint16_t id, double value, double min, double max)
    : CUIValue(id, ValueType::Float, 0), _min(min), _max(max) {
    // The clamp keeps the cast within long long. A max of 100 gives 3 + 2 = 5, so 7.5 is shown as
    // 07.50.
    _width = digitCount(std::isfinite(max) ? static_cast<long long>(std::trunc(std::clamp(max, -1e15, 1e15))) : 0) + 2;
    setText(std::isfinite(value) ? padded(util::format("%.2f", value), _width) : "Error to string conversion!!!");
}

void CUIFloatValue::key(Key key) {
    if (key == Key::Function) {
        // Nothing is dropped for the point, so the text runs one longer than the width: at width
        // 5, 00007 becomes "00007." and a typed 5 makes it 0007.5.
        _text += '.';
        return;
    }
    numberKey(key);
}

bool CUIFloatValue::isValid() const {
    const double v = std::atof(text().c_str());
    return _min <= v && v <= _max;
}

double CUIFloatValue::getFloat() const {
    return std::atof(text().c_str());
}

CUIBoolValue::CUIBoolValue(std::uint16_t id, bool value, std::string_view onText, std::string_view offText)
    : CUIValue(id, ValueType::YesNo, static_cast<int>(std::max(onText.size(), offText.size()))),
      _onText(onText),
      _offText(offText) {
    setText(value ? _onText : _offText);
}

void CUIBoolValue::key(Key key) {
    if (key == Key::List)
        setText(_offText);
    else
        setText(text() == _onText ? _offText : _onText);
}

bool CUIBoolValue::isValid() const {
    return text() == _onText || text() == _offText;
}

CUIMaskedValue::CUIMaskedValue(std::uint16_t id, char fill, int width, char mask, int min, int max)
    : CUIValue(id, ValueType::Masked, width), _fill(fill), _mask(mask), _min(min), _max(max) {
    _show();
}

void CUIMaskedValue::_show() {
    const int typed = static_cast<int>(_typed.size());
    setText(std::string(static_cast<std::size_t>(typed), _mask) +
            std::string(static_cast<std::size_t>(std::max(_width - typed, 0)), _fill));
}

void CUIMaskedValue::key(Key key) {
    if (const std::optional<char> c = keyToChar(key)) {
        if (static_cast<int>(_typed.size()) < _width) _typed += *c;
    } else if (key == Key::List) {
        // An empty entry must take the clearing branch, since pop_back on an empty string is
        // undefined.
        if (_typed.size() < 2)
            _typed.clear();
        else
            _typed.pop_back();
    } else {
        return;
    }
    _show();
}

bool CUIMaskedValue::isValid() const {
    // Reads the digits kept aside, because the shown text holds only mask and fill characters;
    // with nothing typed atoi gives 0.
    const int v = std::atoi(_typed.c_str());
    return _min <= v && v <= _max;
}

void CUIMaskedValue::reset() {
    _typed.clear();
    _show();
}

}  // namespace ui
