#include "ui/core/dialog.h"

#include <algorithm>
#include <cmath>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {
constexpr int kInvalidValueLife = 3;  // paints
constexpr int kBarCells = 16;
constexpr double kPercentStep = 5.0;
constexpr int kStepsPerRange = 20;
}  // namespace

void showInvalidValuePopup(UserInterface& ui) {
    ui.messageBox("Ошибка"_cp, "Недопустимое значение"_cp, kInvalidValueLife, 0, 0, 0);
}

namespace {
/// The value of an id as its kind; the texts of the two failures are the callers'.
template <class T>
T& valueAs(const CUIMultyValueDialog& dialog, std::uint16_t id, const char* missing, const char* wrongKind) {
    CUIValue* value = dialog.findValue(id);
    if (value == nullptr) throw kernel::Error(missing);
    auto* typed = dynamic_cast<T*>(value);
    if (typed == nullptr) throw kernel::Error(wrongKind);
    return *typed;
}
constexpr const char* kMissing = "CUIPaintWithMask::EInvalidIdInMask()";
}  // namespace

// ---- CUIMultyValueDialog ----

CUIMultyValueDialog::CUIMultyValueDialog(std::string_view title, std::uint16_t id, std::string_view maskText,
                                         std::uint8_t mask)
    : CUIList(title, id, mask), CUIPaintWithMask(*this, true), _maskText(maskText) {}

CUIMultyValueDialog::~CUIMultyValueDialog() = default;

CUIValue* CUIMultyValueDialog::findValue(std::uint16_t id) const {
    const auto it = std::find_if(_values.begin(), _values.end(), [id](const auto& v) { return v->id() == id; });
    return it == _values.end() ? nullptr : it->get();
}

std::string CUIMultyValueDialog::getFieldText(int id) {
    const CUIValue* value = id >= 0 && id <= 0xFFFF ? findValue(static_cast<std::uint16_t>(id)) : nullptr;
    if (value == nullptr) throw kernel::Error("EInvalidIdInMask");
    return value->text();
}

int CUIMultyValueDialog::getFieldWidth(int id) {
    const CUIValue* value = id >= 0 && id <= 0xFFFF ? findValue(static_cast<std::uint16_t>(id)) : nullptr;
    return value == nullptr ? 0 : value->width();
}

void CUIMultyValueDialog::setValue(std::unique_ptr<CUIValue> value) {
    const auto it = std::find_if(_values.begin(), _values.end(), [&](const auto& v) { return v->id() == value->id(); });
    if (it != _values.end()) {
        *it = std::move(value);
        return;
    }
    if (_values.empty()) _selected = value->id();
    _values.push_back(std::move(value));
}

void CUIMultyValueDialog::clearValues() {
    _values.clear();
}

void CUIMultyValueDialog::resetMaskedValue(std::uint16_t id) {
    valueAs<CUIMaskedValue>(*this, id, kMissing, "CUIMultyValueDialog::resetMaskedValue {value is not masked}").reset();
}

int CUIMultyValueDialog::getIntValue(std::uint16_t id) const {
    return valueAs<CUIIntValue>(*this, id, "CUIPaintWithMask::EInvalidIdInMask",
                                "CUIMultyValueDialog::getIntValue {value not int}")
        .getInt();
}

double CUIMultyValueDialog::getFloatValue(std::uint16_t id) const {
    return valueAs<CUIFloatValue>(*this, id, kMissing, "CUIMultyValueDialog::getFloatValue {value not float}")
        .getFloat();
}

bool CUIMultyValueDialog::getBoolValue(std::uint16_t id) const {
    return valueAs<CUIBoolValue>(*this, id, kMissing, "CUIMultyValueDialog::getBoolValue {value not bool}").getBool();
}

std::string CUIMultyValueDialog::getStringValue(std::uint16_t id) const {
    return valueAs<CUIMaskedValue>(*this, id, kMissing, "CUIMultyValueDialog::getStringValue {value is not string}")
        .typed();
}

bool CUIMultyValueDialog::_allValid() const {
    return std::all_of(_values.begin(), _values.end(), [](const auto& v) { return v->isValid(); });
}

void CUIMultyValueDialog::_showLine(int line) {
    if (line <= 0) return;
    if (line - 1 < scrollLine()) setScrollLine(line - 1);
    if (line > scrollLine() + kRows) setScrollLine(line - kRows);
}

void CUIMultyValueDialog::_step(int direction) {
    const auto it =
        std::find_if(_values.begin(), _values.end(), [this](const auto& v) { return v->id() == _selected; });
    const auto count = static_cast<long>(_values.size());
    const long index = std::distance(_values.begin(), it);
    const long next = (index + direction + count) % count;
    _selected = _values[static_cast<std::size_t>(next)]->id();
    if (direction > 0 && next == 0) setScrollLine(0);
    _showLine(locateField(_selected).first);
}

void CUIMultyValueDialog::selectValue(std::uint16_t id) {
    if (findValue(id) == nullptr) return;
    _selected = id;
    _showLine(locateField(id).first);
}

bool CUIMultyValueDialog::MsgKey(UserInterface& ui, Key key) {
    const CUIValue* selected = findValue(_selected);
    bool refused = false;
    if (key == Key::Enter) {
        if (_allValid()) {
            setClosed(true);
            setLastAction(LastAction::Accept);
            accept();
        } else {
            refused = true;
        }
    } else if (key == Key::Back) {
        setLastAction(LastAction::Back);
    } else if (key == Key::Down || key == Key::Enter2 || key == Key::Down2) {
        if (selected == nullptr) {
            if (getLineCount() - scrollLine() > kRows) setScrollLine(scrollLine() + 1);
        } else if (!selected->isValid()) {
            refused = true;
        } else {
            _step(+1);
        }
    } else if (key == Key::Up || key == Key::Back2 || key == Key::Up2) {
        if (selected == nullptr) {
            if (scrollLine() >= 1) setScrollLine(scrollLine() - 1);
        } else if (!selected->isValid()) {
            refused = true;
        } else {
            _step(-1);
        }
    } else if (CUIValue* value = findValue(_selected)) {
        value->key(key);
    }
    if (refused) {
        // The dialog stays current: a refused value must not open what lies behind the dialog.
        showInvalidValuePopup(ui);
        return true;
    }
    paint();
    moveCursor(key);
    ui.defaultKey(this, key);
    return true;
}

void CUIMultyValueDialog::paint() {
    SpecPaint();
    resetAttributes();
    const auto [line, column] = locateField(_selected);
    if (line == 0 || findValue(_selected) == nullptr) return;
    const int row = line - scrollLine() - 1;
    const int width = std::max(getFieldWidth(_selected), 1);
    for (int c = column; c < column + width; ++c) setAttribute(row, c, kMarkedAttribute);
}

// ---- CUISetValueDlg ----

CUISetValueDlg::CUISetValueDlg(std::string_view title, std::uint32_t titleId, double min, double max, double value,
                               Display display, Callback callback, CommentProvider comment)
    : CUIList(title, 0, kDriverMode),
      _titleId(titleId),
      _min(min),
      _max(max),
      _value(std::max(value, min)),
      _display(display),
      _callback(std::move(callback)),
      _comment(std::move(comment)) {}

std::string CUISetValueDlg::getTitle() {
    return lang::textOr(_titleId, storedTitle());
}

void CUISetValueDlg::_changed(bool final) {
    if (_callback) _callback(_value, final);
}

bool CUISetValueDlg::MsgKey(UserInterface& ui, Key key) {
    const bool percent = _display == Display::Percent;
    const double step = percent ? kPercentStep : (_max - _min) / kStepsPerRange;
    const double low = percent ? 0.0 : _min;
    const double high = percent ? 100.0 : _max;
    switch (key) {
        case Key::Function:
            setClosed(true);
            return false;
        case Key::Enter:
            _changed(true);
            accept();
            break;
        case Key::Back:
            _changed(true);
            setClosed(true);
            break;
        case Key::Back2:
        case Key::Down2:
            _value = std::max(_value - step, low);
            _changed(false);
            break;
        case Key::Enter2:
        case Key::Up2:
            _value = std::min(_value + step, high);
            _changed(false);
            break;
        default:
            if (isDigit(key)) {
                _value = key == Key::Digit0 ? 100.0 : 10.0 * digitOf(key);
                _changed(false);
                break;
            }
            return true;
    }
    ui.defaultKey(this, key);
    return true;
}

void CUISetValueDlg::paint() {
    clear();
    resetAttributes();
    writeRow(0, getTitle());
    writeRow(1, _label);
    double f = 0.0;
    if (_display == Display::Percent)
        f = _value >= 99.0 ? 1.0 : _value / 100.0;
    else if (_max > _min)
        f = std::min((_value - _min) / (_max - _min), 1.0);
    int filled = util::toInt<int>(kBarCells * f);
    if (f > 0.0) filled = std::max(filled, 1);
    filled = std::clamp(filled, 0, kBarCells);
    std::string bar = "  ";
    bar.append(static_cast<std::size_t>(filled), kFilledCell);
    bar.append(static_cast<std::size_t>(kBarCells - filled), '.');
    writeRow(2, bar);
    std::string figures;
    switch (_display) {
        case Display::Integer:
            figures = util::format("%d", util::toInt<int>(_value));
            break;
        case Display::Float:
            figures = util::format("%3.2f", _value);
            break;
        case Display::Percent:
            figures = util::format("%d%%", util::toInt<int>(_value));
            break;
    }
    writeRow(3, std::string(8, ' ') + figures);
    if (!_comment) return;
    const std::string comment = _comment();
    std::size_t at = 0;
    for (int row = 4; row < kRows && at <= comment.size(); ++row) {
        std::size_t end = comment.find('\n', at);
        if (end == std::string::npos) end = comment.size();
        writeRow(row, comment.substr(at, end - at));
        at = end + 1;
    }
}

}  // namespace ui
