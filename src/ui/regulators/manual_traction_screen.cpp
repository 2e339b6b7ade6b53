#include "ui/regulators/manual_traction_screen.h"

#include <algorithm>

#include "condevs/connection/connection.h"
#include "condevs/params/named_params.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "sensors/electric/traction_device_info.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"

namespace ui {

namespace {

using driver::CVORACmdExch;
using regulators::glyph;

constexpr int kTractionDown = 50;  // A
constexpr int kTractionUp = 100;
constexpr int kRecupSpeedDown = 10;  // km/h
constexpr int kRecupSpeedUp = 20;
constexpr int kRecupStep = 50;  // A

int whole(double value) {
    return util::toInt<int>(value);
}

std::string schemeStateText(int state) {
    switch (state) {
        case condevs::recup::RSS_OFF:
            return "0";
        case condevs::recup::RSS_P:
            return std::string("П"_cp);
        case condevs::recup::RSS_NR:
            return std::string("НР"_cp);
        case condevs::recup::RSS_UNKNOWN:
            return "???";
        default:
            return {};
    }
}

template <class Call>
int onExchange(Call call) {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    return exchange == nullptr ? CVORACmdExch::kControlOff : call(*exchange);
}

}  // namespace

CUiManualAnalogTraction::CUiManualAnalogTraction(std::string_view title, bool traction)
    : RegulatorScreen(title, "CUiManualAnalogTraction::mxSync", true),
      _traction(traction),
      _closing([](CVORACmdExch& x) { return x.setCurrentRecuperation(0, 0, 0, true); }) {}

bool CUiManualAnalogTraction::MsgKey(UserInterface& ui, Key key) {
    if (key != Key::Enter2) regulators::leaveAutomatic();
    return RegulatorScreen::MsgKey(ui, key);
}

void CUiManualAnalogTraction::write(std::ostream& out) {
    const regulators::ExchangeView x = regulators::exchangeView();
    const sensors::TractionDeviceInfo& info = sensors::theTractionDeviceInfo();
    const int iMax = whole(sensors::current::IMax());
    if (_traction) {
        regulators::statusLine(out, "*ТЯГА*"_cp);
        out << regulators::schemeLine("Cx:", false) << regulators::exchangeStateText(x.state)
            << (info.isFieldWeakening() ? "  ОП"_cp : "  !оп"_cp) << "\n";
        out << "Iя:"_cp << util::format("%-4d", iMax) << " / " << util::format("%4d", _iarm) << " " << x.answer0 << "/"
            << _op << "\n";
        out << "cmd" << util::format("%2d", x.commandCode) << " id" << x.commandId << " res" << x.result << " E"
            << x.lastError << "/" << x.curError << "\n";
        out << glyph(1) << ">  "
            << "вкл. "_cp << glyph(2) << ">  "
            << "откл."_cp
            << "\n";
        out << glyph(4) << "> -50A  " << glyph(5) << "> +100A\n";
        out << glyph(7) << "> -"
            << "ОП   "_cp << glyph(8) << "> +"
            << "ОП"_cp
            << "\n";
        out << glyph(9) << "> Стоп  "_cp << glyph(0) << "> Сброс"_cp;
        return;
    }
    regulators::statusLine(out, "*РЕКУП-ИЯ*"_cp);
    out << regulators::schemeLine("Cx:", true) << "r" << x.result << "\n";
    out << "C:" << util::format("%2d", _recupV) << "/" << util::format("%-4.1f", sensors::dps::v() * 3.6) << "   "
        << schemeStateText(condevs::recup::getSchemeState()) << "\n";
    out << util::format("%4d", _recupIarm) << "/" << util::format("%-4d", iMax) << "  "
        << util::format("%4d", _recupIfld) << "/" << util::format("%-4d", whole(sensors::current::IfldMax())) << "\n";
    out << "С:  "_cp << glyph(3) << "> -10 " << glyph(4) << "> +20"
        << "кмч"_cp
        << "\n";
    out << "Iя: "_cp << glyph(5) << "> -50 " << glyph(6) << "> +50A\n";
    out << "Iв: "_cp << glyph(7) << "> -50 " << glyph(8) << "> +50A\n";
    out << glyph(1) << "П "_cp << glyph(2) << "НР "_cp << glyph(9) << "ввод "_cp << glyph(0) << "сброс"_cp;
}

void CUiManualAnalogTraction::onKey(Key key) {
    if (key == Key::Back2 || key == Key::Enter2) {
        _traction = !_traction;
        return;
    }
    if (!isDigit(key)) return;
    if (_traction)
        _tractionKey(digitOf(key));
    else
        _recupKey(digitOf(key));
}

void CUiManualAnalogTraction::_tractionKey(int digit) {
    switch (digit) {
        case 0:
            _iarm = _op = _recupV = _recupIarm = _recupIfld = 0;
            _sendTraction();
            break;
        case 1:
            _closing.cancel();
            onExchange([](CVORACmdExch& x) { return x.startRequest(); });
            break;
        case 2:
            _closing.cancel();
            onExchange([](CVORACmdExch& x) { return x.stopRequest(); });
            break;
        case 4:
            _editTraction();
            _iarm = std::max(_iarm - kTractionDown, 0);
            _sendTraction();
            break;
        case 5:
            _editTraction();
            _iarm = std::min(_iarm + kTractionUp, kMaxCurrent);
            _sendTraction();
            break;
        case 7:
            _editTraction();
            if (_op > 0) --_op;
            _sendTraction();
            break;
        case 8:
            _editTraction();
            if (_op < kMaxStage) ++_op;
            _sendTraction();
            break;
        case 9:
            onExchange([](CVORACmdExch& x) { return x.sendStop(); });
            break;
        default:
            break;
    }
}

void CUiManualAnalogTraction::_recupKey(int digit) {
    switch (digit) {
        case 0:
            _iarm = _op = _recupV = _recupIarm = _recupIfld = 0;
            // The zero goes first; the request closes once the exchange has taken it.
            _closing.begin();
            break;
        case 1:
            _closing.cancel();
            onExchange([](CVORACmdExch& x) {
                x.startRequest();
                return x.setCurrentRecuperation(0, 0, 0, false);
            });
            break;
        case 2:
            _closing.cancel();
            onExchange([](CVORACmdExch& x) {
                const condevs::ElBrakeParams& p = condevs::elBrakeParams();
                x.startRequest();
                return x.setCurrentRecuperation(p[condevs::ElBrakeParams::IarmStart], 0,
                                                p[condevs::ElBrakeParams::IfldStart], true);
            });
            break;
        case 3:
            _editRecup();
            _recupV = std::max(_recupV - kRecupSpeedDown, 0);
            break;
        case 4:
            _editRecup();
            _recupV = std::min(_recupV + kRecupSpeedUp, kMaxSpeed);
            break;
        case 5:
            _editRecup();
            _recupIarm = std::max(_recupIarm - kRecupStep, 0);
            break;
        case 6:
            _editRecup();
            _recupIarm = std::clamp(_recupIarm + kRecupStep, 0, kMaxCurrent);
            break;
        case 7:
            _editRecup();
            _recupIfld = std::max(_recupIfld - kRecupStep, 0);
            break;
        case 8:
            _editRecup();
            _recupIfld = std::min(_recupIfld + kRecupStep, kMaxCurrent);
            break;
        case 9:
            _closing.cancel();
            onExchange([this](CVORACmdExch& x) {
                x.startRequest();
                return x.setCurrentRecuperation(_recupIarm, _recupV, _recupIfld, true);
            });
            break;
        default:
            break;
    }
}

void CUiManualAnalogTraction::_editTraction() {
    _recupV = _recupIarm = _recupIfld = 0;
}

void CUiManualAnalogTraction::_editRecup() {
    _iarm = _op = 0;
}

void CUiManualAnalogTraction::_sendTraction() {
    onExchange([this](CVORACmdExch& x) { return x.setTraction(_iarm, static_cast<std::uint8_t>(_op)); });
}

}  // namespace ui
