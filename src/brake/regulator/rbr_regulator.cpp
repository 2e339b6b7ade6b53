#include "brake/regulator/rbr_regulator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "condevs/regulator/motor_tables.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace brake {
namespace {

constexpr std::string_view kSection = "reg_brake_pid";
constexpr const char* kRbrLog = "rbr.txt";  // the regulator's step log, while its flag is on

constexpr int kDefaultStep = 25;                 // A, taken for a step that would divide by zero or never move
constexpr int kMinStep = 2;                      // A, the least step whose half still moves a current
constexpr int kStepCapTwoPerCall = 25;           // A, the largest step when two steps come in one call
constexpr double kMinGap = 0.45;                 // s between two executed steps
constexpr double kLargestTotalForce = 500000.0;  // N per locomotive
constexpr double kNoAcceleration = 200.0;        // m/s², a sample without a value
constexpr double kNoRealA = 100.0;               // m/s², get_real_a without a value
constexpr double kLowestV0 = 0.1389;             // m/s (0.5 km/h), a regulated speed below 0 becomes this
constexpr double kHighestV0 = 30.2778;           // m/s (109 km/h), no regulation from here on
constexpr double kLimitChangeSpeed = 63.0;       // km/h, where the current limits of 12 motors start to change
constexpr double kLimitTopSpeed = 80.0;          // km/h, where the armature limit of 12 motors reaches its top
constexpr double kFineA = 0.01;                  // m/s², the fine correction without a measured acceleration
constexpr double kFineAMin = 0.02;               // m/s², the least fine correction with a measured acceleration

constexpr int kMotorsPerSection = 4;
constexpr std::size_t kSamplesHeld = 4;

constexpr double kmh(double ms) {
    return ms * 3.6;
}

int trunc(double value) {
    return util::toInt<int>(value);
}

double force(int Ia, int Ib) {
    return condevs::IabtoF(Ia, Ib);
}

/// 1.5 × Ib in whole amperes: the armature current may not reach it.
int ratioLimit(int Ib) {
    return Ib + Ib / 2;
}

int clampUpFirst(int value, int low, int high) {
    // A low bound above the high one ends at the high one, never at an undefined clamp.
    return std::min(std::max(value, low), high);
}

/// The trial step factor of the current searches by the remaining force difference.
double searchFactor(int difference) {
    if (difference > 4000) return 2.0;
    if (difference < 1000) return 0.5;
    return 1.0;
}

}  // namespace

const std::vector<RBR_regulator::Row>& RBR_regulator::fixedTable() {
    static const std::vector<Row> table = {
        {150, 150, 2975},  {175, 150, 3471},  {200, 150, 3967},  {225, 150, 4453},  {250, 150, 4940},
        {275, 150, 5370},  {300, 150, 5801},  {325, 150, 6156},  {350, 150, 6512},  {375, 150, 6811},
        {400, 150, 7111},  {425, 150, 7354},  {450, 150, 7597},  {475, 150, 7841},  {500, 150, 8084},
        {500, 175, 9431},  {500, 200, 10779}, {500, 225, 12126}, {500, 250, 13474}, {500, 275, 14821},
        {500, 300, 16168}, {500, 325, 17516}, {500, 350, 18514}, {500, 375, 19836}, {500, 400, 21159},
        {500, 425, 22481}, {500, 450, 23804}, {500, 475, 25126}, {500, 500, 26449}, {525, 500, 27010},
        {550, 500, 27572}, {575, 500, 28133}, {600, 500, 28694}, {625, 500, 29162}, {650, 500, 29630},
        {675, 500, 30036}, {700, 500, 30441}, {725, 500, 30722}, {750, 500, 31002}, {775, 500, 31345},
        {800, 500, 31689}, {800, 525, 33273}, {800, 550, 34857}, {800, 575, 36442}, {800, 600, 38026},
        {800, 625, 39611}, {825, 625, 39884}, {850, 625, 40157},
    };
    return table;
}

RBR_regulator::RBR_regulator(RbrInputs& inputs) : _in(inputs) {
    _Fmin = force(_IaMin, _IbMin);
    _tablesPending = false;
    reset();
    _tablesPending = true;
}

void RBR_regulator::readSettings(const CIniFile& ini) {
    const RbrSettings d;
    RbrSettings s;
    s.Enable = ini.getInt(kSection, "Enable", d.Enable);
    s.dIa_min = ini.getInt(kSection, "dIa_min", d.dIa_min);
    s.dV0_V0 = ini.getInt(kSection, "dV0_V0", d.dV0_V0);
    s.dV0_0 = ini.getInt(kSection, "dV0_0", d.dV0_0);
    s.dV0_Ae = ini.getInt(kSection, "dV0_Ae", d.dV0_Ae);
    s.Flags = ini.getInt(kSection, "Flags", d.Flags);
    s.regT = ini.getDouble(kSection, "regT", d.regT);
    s.regAb = ini.getDouble(kSection, "regAb", d.regAb);
    s.regAe = ini.getDouble(kSection, "regAe", d.regAe);
    setSettings(s);
    if (_s.Flags & RbrFlags::kLogSettings)
        _journal(util::format(
            "RBR RD: On=%d dIa_min=%d dV0_V0=%d dV0_0=%d dV0_Ae=%d Flags=%d regT=%.0f regAb=%.2f regAe=%.2f", _s.Enable,
            _s.dIa_min, _s.dV0_V0, _s.dV0_0, _s.dV0_Ae, _s.Flags, _s.regT, _s.regAb, _s.regAe));
}

void RBR_regulator::writeSettings(CIniFile& ini) {
    if (_s.Flags & RbrFlags::kLogSettings)
        _journal(util::format(
            "RBR WR: On=%d dIa_min=%d dV0_V0=%d dV0_0=%d dV0_Ae=%d Flags=%d regT=%.0f regAb=%.2f regAe=%.2f", _s.Enable,
            _s.dIa_min, _s.dV0_V0, _s.dV0_0, _s.dV0_Ae, _s.Flags, _s.regT, _s.regAb, _s.regAe));
    ini.setInt(kSection, "Enable", _s.Enable);
    ini.setInt(kSection, "dIa_min", _s.dIa_min);
    ini.setInt(kSection, "dV0_V0", _s.dV0_V0);
    ini.setInt(kSection, "dV0_0", _s.dV0_0);
    ini.setInt(kSection, "dV0_Ae", _s.dV0_Ae);
    ini.setInt(kSection, "Flags", _s.Flags);
    ini.setDouble(kSection, "regT", _s.regT);
    ini.setDouble(kSection, "regAb", _s.regAb);
    ini.setDouble(kSection, "regAe", _s.regAe);
}

void RBR_regulator::writeSettings() {
    writeSettings(kernel::mainSettings());
    kernel::saveSettingsDelayed();
}

void RBR_regulator::setSettings(const RbrSettings& settings) {
    _s = settings;
    // A step of 0 divides, a step of 1 has no half: both would stall the table builder and the searches.
    if (_s.dIa_min < kMinStep) _s.dIa_min = kDefaultStep;
}

int RBR_regulator::_dI() const {
    return _s.dIa_min;
}

void RBR_regulator::reset() {
    _firstStep = true;
    _Ia = _Ib = _setIa = _setIb = 0;
    _lastNdx = -1;
    _Fcur = _V = _F0 = _Frbr = 0.0;
    _Fc = 1e8;
    _nIa = _nIb = _remIa = _remIb = 0;
    _lastTick = 0;
    _savedFc = _savedV0 = _savedF0 = _savedAb = _savedAe = 0.0;
    _s_st = 0;
    _Vref = -1.0;
    _samples.clear();

    _motors = std::max(0, _in.locoSections()) * kMotorsPerSection;
    _IaMax = _motors == 12 ? 750 : _motors == 16 ? 500 : 970;
    if (_tablesPending && _motors > 0) {
        _tablesPending = false;
        _buildTables();
    }
    _marker = true;
}

void RBR_regulator::_buildTables() {
    _Fmax = kLargestTotalForce / _motors;
    _Fmin = force(_IaMin, _IbMin);
    _useFixed = false;
    if (_s.Flags & RbrFlags::kFixedTable) {
        _useFixed = true;
        _maxNdx = static_cast<int>(fixedTable().size()) - 1;
        _Fmin = fixedTable().front().F;
        _writeFixedTable();
    } else if (!(_s.Flags & (RbrFlags::kFieldFirst | RbrFlags::kArmatureFirst))) {
        _buildCandidates();
    }
}

void RBR_regulator::_writeFixedTable() {
    const auto& t = fixedTable();
    std::string text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const int F = trunc(t[i].F);
        const int dF = i == 0 ? F : F - trunc(t[i - 1].F);
        text += util::format("%2d Ib=%3d Ia=%3d F=%5d dF=%5d\n", static_cast<int>(i), t[i].Ib, t[i].Ia, F, dF);
    }
    text += util::format("min Ib=%3d Ia=%3d F=%5d\n", t.front().Ib, t.front().Ia, trunc(t.front().F));
    text += util::format("max Ib=%3d Ia=%3d F=%5d\n", t.back().Ib, t.back().Ia, trunc(t.back().F));
    const std::string path = _in.filePath("listF.txt");
    platform::fs::File file;
    kernel::noteLogWrite(path, file.open(path, platform::fs::File::Mode::Write) && file.write(text) && file.close());
}

void RBR_regulator::_buildCandidates() {
    const std::string path = _in.filePath("seeF.txt");
    platform::fs::File file;
    const bool writing = file.open(path, platform::fs::File::Mode::Write);
    std::string text;
    _candidates.clear();
    _candidates.reserve(536);
    const auto usable = [&](int Ib, int Ia, double F) { return F < _Fmax && Ia < ratioLimit(Ib); };
    const auto mark = [&](double F) { return F >= _Fmax ? '*' : ' '; };
    const int d = _dI();
    double previous = 0.0;
    for (int Ib = _IbMin; Ib <= _IbMax; Ib += d) {
        for (int Ia = _IaMin; Ia <= _IaMax; Ia += d) {
            const double F = force(Ia, Ib);
            const double dF = F - previous;
            previous = F;
            text += util::format("    Ib=%d Ia=%d F=%5.0f dF=%5.0f %c\n", Ib, Ia, F, dF, mark(F));
            if (dF != 0.0 && usable(Ib, Ia, F)) _candidates.push_back({Ib, Ia, F});
        }
        text += "\n";
    }
    const double Ftop = force(_IaMax, _IbMax);
    text += util::format("max Ib=%d Ia=%d F=%.1f %c\n", _IbMax, _IaMax, Ftop, mark(Ftop));
    if (usable(_IbMax, _IaMax, Ftop)) _candidates.push_back({_IbMax, _IaMax, Ftop});
    _candidates.push_back({0, 0, 0.0});

    if (_candidates.size() < 3) {
        _candidates.clear();
    } else {
        text += "++++++++++++\n";
        for (std::size_t i = 0; i < _candidates.size(); ++i)
            text += util::format("%03d Ib=%d Ia=%d F=%.1f\n", static_cast<int>(i), _candidates[i].Ib, _candidates[i].Ia,
                                 _candidates[i].F);
        std::sort(_candidates.begin(), _candidates.end() - 1,
                  [](const Row& a, const Row& b) { return a.F != b.F ? a.F < b.F : a.Ib < b.Ib; });
        _maxNdx = static_cast<int>(_candidates.size()) - 2;
        double maxDF = 0.0;
        for (std::size_t i = 0; i < _candidates.size(); ++i) {
            const Row& r = _candidates[i];
            const double dF = i == 0 ? 0.0 : r.F - _candidates[i - 1].F;
            if (i <= static_cast<std::size_t>(_maxNdx)) maxDF = std::max(maxDF, dF);
            text += util::format("%03d Ib=%3d Ia=%3d F=%7.1f dF=%6.1f st=%d\n", static_cast<int>(i), r.Ib, r.Ia, r.F,
                                 dF, std::max(r.Ib, r.Ia) / 25);
        }
        text += util::format("F_max=%.1f ndx=%d max_dF=%6.1f\n", _candidates[_maxNdx].F, _maxNdx, maxDF);
    }
    kernel::noteLogWrite(path, writing && file.write(text) && file.close());
}

RbrOut RBR_regulator::regulate(double F, double Vt, double Fc, bool notDescent) {
    RbrOut out = _step(F, Vt, Fc, notDescent);
    if (_rbrFile.isOpen()) _rbrFile.close();
    return out;
}

RbrOut RBR_regulator::_step(double F, double Vt, double Fc, bool notDescent) {
    const auto answer = [&](int code, bool changed = false) {
        return RbrOut{static_cast<double>(_setIa), static_cast<double>(_setIb), code, changed};
    };
    if (_s.Enable == 0) return answer(RbrOut::Off);
    // Without motors nothing was built and every force per motor would divide by zero.
    if (_motors <= 0) return answer(RbrOut::Off);
    // A limit or target without value asks for no regulation; a force sum without value leaves this step out.
    if (!std::isfinite(F) || !std::isfinite(Vt)) return answer(RbrOut::NoRegulation);
    if (!std::isfinite(Fc)) return answer(RbrOut::TooSoon);

    if (notDescent) {
        _IbMin = 350, _IaMin = 250;
    } else {
        _IbMin = 150, _IaMin = 150;
    }
    const std::int64_t tick = util::toInt<std::int64_t>(_in.now() * 1000.0);
    if (_lastTick != 0 && tick - _lastTick < util::toInt<std::int64_t>(kMinGap * 1000.0))
        return answer(RbrOut::TooSoon);
    _lastTick = tick;
    const bool tableSearch = !(_s.Flags & (RbrFlags::kFixedTable | RbrFlags::kArmatureFirst | RbrFlags::kFieldFirst));
    if (tableSearch && _candidates.size() < 3) return answer(RbrOut::Off);

    _Ia = trunc(_in.armatureMean());
    _Ib = trunc(_in.field());
    _Vprev = _V;
    _V = _in.v();
    if (_firstStep) _Vprev = _V;

    _setCurrentLimits();
    _addSpeedSample(tick);
    _Fprev = _Fcur;
    _Fcur = force(_Ia, _Ib);
    _checkForceSum(Fc);
    const double dFact = Fc - _Fc;

    _F0 = std::min(F, _Fmax);
    _V0 = Vt - _s.dV0_V0 / 3.6;
    if (_V0 < 0.0) _V0 = kLowestV0;
    _Fc = Fc;
    if ((_s.Flags & RbrFlags::kRbrFile) && !_rbrFile.isOpen())
        kernel::noteLogWrite(_in.filePath(kRbrLog),
                             _rbrFile.open(_in.filePath(kRbrLog), platform::fs::File::Mode::Append));
    _dV = std::abs(_V - _V0) * 3.6;

    if (_setIa == 0) _setIa = _Ia;
    if (_setIb == 0) _setIb = _Ib;
    _setIb = clampUpFirst(_setIb, _IbMin, _IbLim);
    _setIa = std::max(_setIa, _IaMin);
    if (_setIa > _IaLim) _setIa = std::min(_IaLim, 2 * _setIb - _dI());

    if (_s.Flags & RbrFlags::kLogSettings)
        _journal(util::format("RBR: **F0=%.0f sV0=%.1f V0=%.1f(+) Fa=%.0f (%d,%d)(%d,%d) Fc=%.0f V=%.1f dV=%.1f %c",
                              _F0, Vt, _V0, Fc, _Ia, _Ib, _setIa, _setIb, _Fcur, _V, (_V - _V0) * 3.6,
                              _marker ? '~' : ' '));
    if (_s.Flags & RbrFlags::kLogWarnings)
        _journal(util::format("RBR: min_(%d, ) max_(%d,%d) dFact=%.0f", trunc(_in.armatureMin()),
                              trunc(_in.armatureMax()), trunc(_in.fieldMax()), dFact),
                 6);
    _marker = false;
    _firstStep = false;

    if (trunc(_Fcur) > trunc(_F0)) {
        const int Ia = _setIa, Ib = _setIb;
        set_near_maxF(_Ia, _Ib);
        const bool changed = _setIa != Ia || _setIb != Ib;
        if (changed) setF(2);
        return answer(RbrOut::Off, changed);
    }
    if (_F0 >= _Fmin && _V0 < kHighestV0 && _V0 > 0.0) {
        analyze_V();
        return answer(RbrOut::Regulated);
    }
    return answer(RbrOut::NoRegulation);
}

void RBR_regulator::_setCurrentLimits() {
    _IaLim = _IaMax;
    _IbLim = _IbMax;
    const double v = kmh(_V);
    switch (_motors) {
        case 8:
            _IaLim = 970;
            break;
        case 12:
            if (v <= kLimitChangeSpeed)
                _IaLim = 625;
            else if (v >= kLimitTopSpeed)
                _IaLim = 700;
            else
                _IaLim = trunc((v - kLimitChangeSpeed) * 75.0 / (kLimitTopSpeed - kLimitChangeSpeed) + 625.0);
            if (v > kLimitChangeSpeed) _IbLim = 650;
            break;
        case 16:
            _IaLim = 500;
            break;
        default:
            break;
    }
}

void RBR_regulator::_addSpeedSample(std::int64_t tick) {
    Sample sample{tick, _V, kNoAcceleration, kNoAcceleration};
    if (_samples.size() == kSamplesHeld) {
        const double dt = static_cast<double>(tick - _samples[0].tick) / 1000.0;
        const double dt2 = static_cast<double>(tick - _samples[1].tick) / 1000.0;
        if (dt > 1.0) sample.a2 = (_V - _samples[0].V) / dt;
        if (dt2 > 0.0) sample.a1 = (_V - _samples[1].V) / dt2;
        _samples.pop_front();
    }
    _samples.push_back(sample);
}

void RBR_regulator::_checkForceSum(double Fc) {
    const double previous = _Fc;
    const double dFact = Fc - previous;
    int err = 0;
    if (!_firstStep && std::abs(Fc - previous) > previous / 2) err |= 1;
    if (std::abs(Fc) > 10000.0 && (Fc < 0.0) != (previous < 0.0) && std::abs(previous) + std::abs(Fc) > 20000.0)
        err |= 2;
    if (std::abs(dFact) > 10000.0) err |= 4;
    if (err && (_s.Flags & RbrFlags::kLogWarnings))
        _journal(util::format("RBR: !!! Fact=%.0f prev_Fact=%.0f dFact=%.0f err=%d", Fc, previous, dFact, err));
}

double RBR_regulator::get_real_a() {
    double a2 = kNoRealA, a1 = kNoRealA, pFa = 0.0;
    if (_samples.size() == kSamplesHeld) {
        a2 = _samples.front().a2;
        a1 = _samples.front().a1;
    }
    if (a2 < kNoRealA) {
        _Ac = a2;
        const double Fa = _in.trainMass() * a2 / _motors;
        pFa = Fa + _Fcur;
    }
    if (_s.Flags & RbrFlags::kLogDetail)
        _journal(util::format("RBR: get_real_a() a2=%.3f a1=%.3f pFa=%.0f Fa=%.0f", a2, a1, pFa, _Fc / _motors));
    return a2;
}

int RBR_regulator::analyze_V() {
    get_real_a();
    int state = static_cast<int>(RbrState::None);
    const auto aboveOrBelow = [&](RbrState above, RbrState below) {
        if (_V > _V0) state = static_cast<int>(above);
        if (_V < _V0) state = static_cast<int>(below);
    };
    if (_s.Flags & RbrFlags::kReferenceSpeed) {
        if (_Vref < 0.0) _Vref = kmh(_V);
        if (std::abs(kmh(_V) - _Vref) <= _s.dV0_Ae) aboveOrBelow(RbrState::FastNearRef, RbrState::SlowNearRef);
    }
    const bool same = _Fc == _savedFc && _V0 == _savedV0 && _F0 == _savedF0;
    if (_s.dV0_Ae >= _dV) aboveOrBelow(RbrState::SlightlyFast, RbrState::SlightlySlow);
    if (_s.dV0_0 / 10.0 >= _dV) state = static_cast<int>(RbrState::Hold);
    if (state == 0) aboveOrBelow(RbrState::Fast, RbrState::Slow);

    bool choose = state != 0;
    if (choose && same && _s_st == state && _s.regAb == _savedAb && _s.regAe == _savedAe &&
        ((state != 1 && state != 7) || _nIa != 0 || _nIb != 0)) {
        if (_s.Flags & RbrFlags::kLogWarnings) _journal(util::format("RBR: analyze_V same params st=%d", state));
        choose = false;
    }
    if (choose) {
        const int idx = _reg(_Fc, _V0, _F0, state);
        _savedFc = _Fc, _savedV0 = _V0, _savedF0 = _F0, _savedAb = _s.regAb, _savedAe = _s.regAe;
        _s_st = state;
        if (_s.Flags & RbrFlags::kLogDetail)
            _journal(util::format("RBR: analyze_V V=%.1f(%.1f) V0=%.1f(%.1f+%d) st=%d ndx=%d %s", _V, kmh(_V), _V0,
                                  kmh(_V0), _s.dV0_V0, state, idx, idx == -3 ? "ERR" : ""));
        if (idx >= 0) {
            if (idx == _lastNdx) return stI(0, 0, 4);
            _lastNdx = idx;
            if (_s.Flags & RbrFlags::kFixedTable) return stI(fixedTable()[idx].Ia, fixedTable()[idx].Ib, 5);
            return stI(_candidates[idx].Ia, _candidates[idx].Ib, 6);
        }
        if (_s.Flags & RbrFlags::kFieldFirst) return see_target_FV(trunc(_Frbr));
        if (_s.Flags & RbrFlags::kArmatureFirst) return see_target_FV0(trunc(_Frbr));
    }
    if (_s.Flags & RbrFlags::kLogWarnings) {
        if (_V > _V0 && _Ac > 0.0 && _Fprev >= _Fcur) _journal("RBR: need Fr++");
        if (_V < _V0 && _Ac < 0.0 && _Fprev <= _Fcur) _journal("RBR: need Fr--");
    }
    return stI(0, 0, 7);
}

void RBR_regulator::reg0(double Fc, double V0, double F0, int state) {
    (void)V0, (void)F0;
    const double mass = _in.trainMass();
    const double Fm = Fc / _motors;
    const double previous = _Frbr;
    const auto st = static_cast<RbrState>(state);
    const auto prev = static_cast<RbrState>(_s_st);
    double A = _s.regAe;
    if (st == RbrState::Hold) A = 0.0;
    if (st == RbrState::Fast || st == RbrState::Slow) A = _s.regAb;
    const double Ma = st == RbrState::Hold ? 0.0 : mass * A / _motors;
    const bool lessBraking = st == RbrState::Slow || st == RbrState::SlowNearRef || st == RbrState::SlightlySlow;
    _Frbr = lessBraking ? Fm - Ma : Fm + Ma;

    // The fine corrections build on the force of the last choice; the term mass × a is not shared among the motors.
    double a = st == RbrState::SlightlySlow ? -kFineA : kFineA;
    if (st == RbrState::SlightlyFast) {
        if (prev == RbrState::Fast) {
            _Frbr = Fm - mass * _Ac / (2.0 * _motors);
        } else if (prev == RbrState::SlightlyFast || prev == RbrState::Hold) {
            if (_Ac > 0.0) {
                a = std::max(2.0 * _Ac, kFineAMin);
                _Frbr = previous + mass * a;
            } else if (_Ac == 0.0) {
                _Frbr = previous + mass * a;
            } else {
                _Frbr = previous / 2.0;
            }
        }
    } else if (st == RbrState::SlightlySlow) {
        if (prev == RbrState::Slow) {
            _Frbr = Fm - mass * _Ac / (2.0 * _motors);
        } else if (prev == RbrState::Hold || prev == RbrState::SlightlySlow) {
            if (_Ac > 0.0) {
                _Frbr = previous / 2.0;
            } else if (_Ac == 0.0) {
                _Frbr = previous + mass * a;
            } else {
                a = std::min(2.0 * _Ac, -kFineAMin);
                _Frbr = previous + mass * a;
            }
        }
    }
    if (_s.Flags & RbrFlags::kLogDetail) {
        _journal(util::format("RBR: reg0(%d) A=%.3f Ma=%.0f Fbr=%.0f", state, A, Ma, _Frbr));
        if (st == RbrState::SlightlyFast || st == RbrState::SlightlySlow)
            _journal(util::format("RBR: s_st=%d s_Fr=%.0f Ac=%.3f a=%.3f", _s_st, previous, _Ac, a));
    }
}

int RBR_regulator::_reg(double Fc, double V0, double F0, int state) {
    if (_s.Flags & RbrFlags::kLogEntry) _journal(util::format("RBR: _reg(%.0f, %.1f, %.0f, %d)", Fc, V0, F0, state));
    reg0(Fc, V0, F0, state);
    int idx = -4;
    if (!(_s.Flags & (RbrFlags::kFieldFirst | RbrFlags::kArmatureFirst))) {
        if (_Frbr <= _Fmin) {
            _Frbr = _Fmin;
            idx = 0;
        } else if (_Frbr >= F0) {
            _Frbr = F0;
            idx = _maxNdx;
        } else {
            idx = (_s.Flags & RbrFlags::kFixedTable) ? _nearestFixedRow(trunc(_Frbr)) : _nearestCandidate(_Frbr);
        }
    }
    if (_s.Flags & RbrFlags::kLogDetail) {
        std::string line = util::format("RBR: _reg(%d) Frbr=%.0f ndx=%d", state, _Frbr, idx);
        if (idx >= 0 && _useFixed) {
            const Row& r = fixedTable()[idx];
            line += util::format(" tagF=%d tagIa=%d tagIb=%d", trunc(r.F), r.Ia, r.Ib);
        } else if (idx >= 0 && idx < static_cast<int>(_candidates.size())) {
            const Row& r = _candidates[idx];
            line += util::format(" tagF=%.0f tagIa=%d tagIb=%d", r.F, r.Ia, r.Ib);
        }
        _journal(line);
    }
    return idx;
}

int RBR_regulator::_nearestFixedRow(int F) const {
    if (!_useFixed) return -10;
    const auto& t = fixedTable();
    const int last = static_cast<int>(t.size()) - 1;
    if (F <= t.front().F) return 0;
    if (F >= t.back().F) return last;
    const auto above = std::upper_bound(t.begin(), t.end(), F, [](int f, const Row& r) { return f < r.F; });
    const int i = static_cast<int>(above - t.begin());
    return F - t[i - 1].F <= t[i].F - F ? i - 1 : i;
}

int RBR_regulator::_nearestCandidate(double Fd) const {
    const int F = trunc(Fd);
    if (F <= _Fmin) return -1;
    if (F >= _F0) return -2;
    if (_candidates.size() < 3) return -3;
    int found = -1;
    double best = _F0;
    for (int i = 0; i <= _maxNdx; ++i) {
        const double d = std::abs(F - _candidates[i].F);
        if (d < best) best = d, found = i;
    }
    if (found < 0) return -3;
    // Near the closest force, prefer the pair with the smallest larger current: it heats the motors least.
    for (int tolerance = 200; tolerance <= 1000; tolerance += 100) {
        int choice = -1, least = 2000;
        for (int j = std::max(0, found - 2); j <= std::min(_maxNdx, found + 2); ++j) {
            const Row& r = _candidates[j];
            if (std::abs(F - r.F) > tolerance) continue;
            const int larger = std::max(r.Ib, r.Ia);
            if (larger < least) least = larger, choice = j;
        }
        if (choice >= 0) return choice;
    }
    return found;
}

RBR_regulator::Bound RBR_regulator::_armatureBound(int Ia, int Ib) const {
    if (Ia < ratioLimit(Ib) && Ia <= _IaLim) return {Ia, false};
    return {std::min(ratioLimit(Ib), _IaLim), true};
}

bool RBR_regulator::_crossingDown63() const {
    return _motors == 12 && kmh(_Vprev) > kLimitChangeSpeed && kmh(_V) <= kLimitChangeSpeed;
}

bool RBR_regulator::_crossingUp63() const {
    return _motors == 12 && kmh(_Vprev) <= kLimitChangeSpeed && kmh(_V) > kLimitChangeSpeed;
}

/// One search of the current pair (Ia, Ib) whose force comes nearest a target, by raising the field first or the
/// armature first: trial pairs stepped from the present one by a step that grows with the force still missing. A trial
/// is taken while its force comes no further from the target than the best so far and, when said, stays within the
/// force limit.
class RBR_regulator::CurrentSearch {
public:
    CurrentSearch(RBR_regulator& r, int Ft, bool fieldFirst)
        : _r(r),
          _fieldFirst(fieldFirst),
          _name(fieldFirst ? "see_target_FV" : "see_target_FV0"),
          _log((r._s.Flags & RbrFlags::kLogEntry) != 0),
          _Ft(Ft),
          _curF(trunc(r._Fcur)),
          _F0(trunc(r._F0)),
          _step(r._dI()),
          _best(std::abs(Ft - _curF)),
          _k(searchFactor(_best)),
          _Ia(r._Ia),
          _Ib(r._Ib),
          _newIa(r._Ia),
          _newIb(r._Ib) {}

    /// @return the code of the current stepping toward the pair found, 0 when it is the present pair
    int run();

private:
    void _search();
    int _trialStep() const { return std::max(1, util::toInt<int>(_step * _k)); }
    /// Tries the pair (_Ia, _Ib). @return whether it was taken
    bool _test(const char* tag, bool limitForce);
    /// Raises the field to its limit. @return whether every trial was taken
    bool _raiseField(const char* tag);
    /// Raises the armature; where the ratio or the limit bounds it, raises the field (armature first) or ends (field
    /// first).
    void _raiseArmature(const char* tag);
    /// Lowers both to their minima, the armature first; only the force difference counts.
    void _lower();

    RBR_regulator& _r;
    const bool _fieldFirst;
    const char* const _name;
    const bool _log;
    const int _Ft;    ///< N per motor, the target
    const int _curF;  ///< N per motor, the present force
    const int _F0;    ///< N per motor, the force limit
    const int _step;  ///< A, dIa_min
    int _best;        ///< N, the force difference of the best trial
    double _k;        ///< the trial step's factor
    int _Ia, _Ib;     ///< A, the trial pair
    int _newIa, _newIb;
};

int RBR_regulator::CurrentSearch::run() {
    if (_r._s.Flags & RbrFlags::kLogDetail)
        _r._journal(util::format("RBR: %s(%d) cur_F=%d V=%.1f Imax_(%d,%d) cur_(%d,%d) set_(%d,%d)", _name, _Ft, _curF,
                                 kmh(_r._V), _r._IaLim, _r._IbLim, _r._Ia, _r._Ib, _r._setIa, _r._setIb));
    _search();
    if (_newIa == _r._Ia && _newIb == _r._Ib) {
        _r._nIa = _r._nIb = 0;
        if (_r._s.Flags & (_fieldFirst ? RbrFlags::kLogWarnings : RbrFlags::kLogDetail))
            _r._journal(util::format("RBR: %s the same curI", _name));
        return 0;
    }
    if (_r._s.Flags & RbrFlags::kLogDetail)
        _r._journal(util::format("RBR: %s curI_(%d,%d) newI_(%d,%d) newF=%d", _name, _r._Ia, _r._Ib, _newIa, _newIb,
                                 trunc(force(_newIa, _newIb))));
    return _r.stI(_newIa, _newIb, 82);
}

void RBR_regulator::CurrentSearch::_search() {
    RBR_regulator& r = _r;
    if (_Ft <= r._Fmin) {
        _newIa = r._IaMin, _newIb = r._IbMin;
    } else if (_Ft >= trunc(force(r._IaLim, r._IbLim))) {
        _newIa = r._IaLim, _newIb = r._IbLim;
    } else if (_Ft > _curF) {
        if (_fieldFirst) {
            if (r._crossingDown63()) _Ia = std::min(_Ia, r._IaLim);
            if (r._crossingUp63()) _Ib = std::min(_Ib, r._IbLim);
            if (_raiseField("_1")) _raiseArmature("_2");
        } else {
            _raiseArmature("_1");
        }
    } else if (_Ft < _curF) {
        // Where the limits change at 63 km/h, a current above its new limit comes down to it first.
        if (_fieldFirst && r._crossingDown63() && r._Ia > r._IaLim) {
            _Ia = _newIa = r._IaLim;
            if (trunc(force(_Ia, _Ib)) < _Ft) _raiseField("_4");
        } else if (r._crossingUp63() && r._Ib > r._IbLim) {
            _Ib = _newIb = r._IbLim;
            if (trunc(force(_Ia, _Ib)) < _Ft) _raiseArmature("_3 incF");
        } else {
            _lower();
        }
    }
}

bool RBR_regulator::CurrentSearch::_test(const char* tag, bool limitForce) {
    const int F = trunc(force(_Ia, _Ib));
    const int difference = std::abs(_Ft - F);
    const bool taken = difference <= _best && !(limitForce && F > _F0);
    if (taken) _newIa = _Ia, _newIb = _Ib, _best = difference, _k = searchFactor(difference);
    if (_log)
        _r._journal(util::format("RBR: %s%s Ia=%d Ib=%d newF=%d dFF=%d sdFF=%d", _name, tag, _Ia, _Ib, F,
                                 std::abs(_Ft - F), _best));
    return taken;
}

bool RBR_regulator::CurrentSearch::_raiseField(const char* tag) {
    while (_Ib < _r._IbLim) {
        _Ib = std::min(_Ib + _trialStep(), _r._IbLim);
        if (!_test(tag, true)) return false;
    }
    return true;
}

void RBR_regulator::CurrentSearch::_raiseArmature(const char* tag) {
    for (;;) {
        const Bound b = _r._armatureBound(_Ia + _trialStep(), _Ib);
        _Ia = b.value;
        if (b.bounded && _fieldFirst) {
            _newIa = _Ia;
            return;
        }
        if (b.bounded) {
            if (_Ib >= _r._IbLim) {
                _newIa = _Ia, _newIb = _r._IbLim;
                return;
            }
            _Ib = std::min(_Ib + _trialStep(), _r._IbLim);
        }
        if (!_test(tag, true)) return;
    }
}

void RBR_regulator::CurrentSearch::_lower() {
    while (_Ia != _r._IaMin || _Ib != _r._IbMin) {
        const bool wasAtRatio = _Ia >= ratioLimit(_Ib);
        _Ia -= _trialStep();
        if (_fieldFirst ? _Ia < _r._IaMin : _Ia <= _r._IaMin) {
            _Ia = _r._IaMin;
            _Ib = std::max(_Ib - _trialStep(), _r._IbMin);
        }
        if (!_fieldFirst && (_r._s.Flags & RbrFlags::kFieldWithArmature) && wasAtRatio && _Ia < ratioLimit(_Ib))
            _Ib = std::max(_Ib - _trialStep(), _r._IbMin);
        if (!_test("_5", false)) return;
    }
    _newIa = _r._IaMin, _newIb = _r._IbMin;
}

int RBR_regulator::see_target_FV(int Ft) {
    return _searchCurrents(Ft, true);
}

int RBR_regulator::see_target_FV0(int Ft) {
    return _searchCurrents(Ft, false);
}

int RBR_regulator::_searchCurrents(int Ft, bool fieldFirst) {
    return CurrentSearch(*this, Ft, fieldFirst).run();
}

int RBR_regulator::stI(int needIa, int needIb, int tag) {
    if (_s.Flags & RbrFlags::kLogDetail)
        _journal(util::format("RBR: stI cur_(%d,%d) set_(%d,%d) need_(%d,%d) add_(%d,%d) n30_(%d,%d) from=%d", _Ia, _Ib,
                              _setIa, _setIb, needIa, needIb, _nIa, _nIb, _remIa, _remIb, tag));
    int d = _dI();
    if (needIa != 0) _nIa = (needIa - _setIa) / d, _remIa = (needIa - _setIa) % d;
    if (needIb != 0) _nIb = (needIb - _setIb) / d, _remIb = (needIb - _setIb) % d;
    const int entryIa = _setIa, entryIb = _setIb;
    const int entryNIa = _nIa, entryNIb = _nIb;

    if (_nIa == 0 && _nIb == 0) {
        if (_remIa == 0 && _remIb == 0) return 0;
        _setIa += _remIa, _remIa = 0;
        _setIb += _remIb, _remIb = 0;
        _setIa = clampUpFirst(_setIa, _IaMin, _IaLim);
        _setIb = clampUpFirst(_setIb, _IbMin, _IbLim);
    } else {
        const int up = (_s.Flags & RbrFlags::kTwoRaisingSteps) ? 2 : 1;
        const int down = (_s.Flags & RbrFlags::kTwoLoweringSteps) ? 2 : 1;
        if (up == 2 || down == 2) d = std::min(d, kStepCapTwoPerCall);

        for (int k = 0; k < up && _nIb > 0; ++k) --_nIb, _setIb += d;
        if (_setIb > _IbLim) {
            _setIb = _IbLim;
            if (_nIb > 0) _nIb = 0;
        }
        const int raisedFromIa = _setIa, raisedFromN = _nIa;
        for (int k = 0; k < up && _nIa > 0; ++k) --_nIa, _setIa += d;
        const Bound b = _armatureBound(_setIa, _setIb);
        if (b.bounded) {
            _setIa = b.value;
            if (_setIa == _IaLim && _nIa > 0) {
                _nIa = 0;
            } else if ((_s.Flags & RbrFlags::kArmatureFirst) && _setIb < _IbLim) {
                // The armature waits for the field: one more field step first.
                ++_nIb;
                _nIa = raisedFromN, _setIa = raisedFromIa;
            } else {
                _nIa = 0;
            }
        }

        int fieldWithArmature = 0;
        for (int k = 0; k < down && _nIa < 0; ++k) {
            ++_nIa;
            const bool wasAtRatio = _setIa >= ratioLimit(_setIb);
            _setIa -= d;
            if ((_s.Flags & RbrFlags::kFieldWithArmature) && wasAtRatio && _setIa < ratioLimit(_setIb) &&
                fieldWithArmature < 2) {
                _setIb -= d;
                ++fieldWithArmature;
            }
            if (_setIa < _IaMin) {
                _setIa = _IaMin;
                if (_nIa < 0) _nIa = 0;
                if (_s.Flags & RbrFlags::kArmatureFirst) --_nIb;
            }
        }
        for (int k = 0; k < down && _nIb < 0; ++k) {
            ++_nIb;
            _setIb -= d;
            if (_setIb < _IbMin) {
                _setIb = _IbMin;
                if (_nIb < 0) _nIb = 0;
            }
        }
    }
    if (trunc(force(_setIa, _setIb)) > trunc(_F0)) set_near_maxF(_setIa, _setIb);
    if (_s.Flags & RbrFlags::kLogDetail)
        _journal(util::format("RBR: curI_(%d,%d) needI_(%d,%d) set_(%d,%d) n30_(%d,%d)=>(%d,%d)", _Ia, _Ib, needIa,
                              needIb, _setIa, _setIb, entryNIa, entryNIb, _nIa, _nIb));
    if (_setIa == entryIa && _setIb == entryIb) return 0;
    setF(1);
    return 1;
}

int RBR_regulator::set_near_maxF(int Ia, int Ib) {
    const int half = _dI() / 2;
    const int fromIa = Ia;
    int ret = 0;
    double F = 0.0;
    while (Ia - half >= _IaMin) {
        Ia -= half;
        F = force(Ia, Ib);
        if (F < _F0) {
            _setIa = Ia;
            ret = 1;
            break;
        }
    }
    if (_s.Flags & RbrFlags::kLogNearMax)
        _journal(util::format("RBR:  set_near_maxF(%d,%d) ret=%d setIa=%d F=%.0f", fromIa, Ib, ret, _setIa, F));
    if (_rbrFile.isOpen())
        _rbr(util::format("set_near_maxF(%d,%d) ret=%d setIa=%d F=%.0f", fromIa, Ib, ret, _setIa, F));
    return ret;
}

void RBR_regulator::setF(int tag) {
    const double M = _in.elBrIarmMax();
    const int limit = trunc(M);
    const int fromIa = _setIa, fromIb = _setIb;
    _setIa = std::min(_setIa, limit);
    _setIb = std::min(_setIb, util::toInt<int>(M + 300.0));
    _in.debugLog(
        util::format("%s FV_regulator::regulate               iarm = %4d imax = %4.0f iarmf = %4.0f ifld = %4d "
                     "ifldf = %4.0f v = %4.1f vf = %4.1f af = %5.2f",
                     util::signedTimeToString(_in.dayTime(), 0, false, true, true).c_str(), _setIa, M,
                     _in.armatureMean(), _setIb, _in.field(), kmh(_V0), kmh(_in.v()), _in.a()));
    const double F = force(_setIa, _setIb);
    if (_s.Flags & RbrFlags::kLogSettings) {
        const std::string text = util::format("setF=%.0f s_setI_(%d,%d) setI_(%d,%d) max=%.0f %s", F, fromIa, fromIb,
                                              _setIa, _setIb, M, tag == 1 ? "***" : "@@@");
        _journal("RBR: " + text);
        if (_rbrFile.isOpen()) _rbr(text);
    }
}

void RBR_regulator::_journal(const std::string& line, std::uint32_t format) {
    _in.journal(line, format);
}

std::string RBR_regulator::_clock() {
    const int seconds = std::max(0, trunc(_in.dayTime()));
    return util::format("%2d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
}

void RBR_regulator::_rbr(const std::string& line) {
    logs::appendLogText(_rbrFile, _in.filePath(kRbrLog), _clock() + " " + line + "\n", _rbrLost);
}

}  // namespace brake
