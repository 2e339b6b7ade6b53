#include "brake/regulator/br_regulator.h"

#include <algorithm>
#include <cmath>

#include "condevs/regulator/motor_tables.h"
#include "condevs/regulator/traction_regulator.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace brake {
namespace {

constexpr std::string_view kSection = "reg_breaking";

constexpr int kEnable = 3;  // the shared "Enable" is a constant: bit 0x1 switches the regulators on
constexpr int kMotorsPerSection = 4;
constexpr double kLargestTotalForce = 500000.0;  // N per locomotive
constexpr int kTotalForceMargin = 200;           // N per motor, keeps the total just under 500 kN
constexpr double kLimitChangeSpeed = 63.0;       // km/h, where the current limits of 12 motors start to change
constexpr double kLimitTopSpeed = 80.0;          // km/h, where the armature limit of 12 motors reaches its top
constexpr double kSlewRate = 50.0;               // A/s that the currents follow
constexpr double kPeriod = 0.5;                  // s, at most one regulating step per period
constexpr int kMaxPeriods = 20;                  // a forecast hold-off beyond 10 s ...
constexpr int kPeriodsBeyondMax = 4;             // ... counts as this many periods
constexpr int kMinMoverCount = -10;              // the "no motors" line is written at most ten times

namespace Log = condevs::TrLog;

}  // namespace

BrSettings BrSettingsStore::get() const {
    os::Lock lock(_lock);
    return _s;
}

void BrSettingsStore::set(const BrSettings& settings) {
    os::Lock lock(_lock);
    _s = settings;
}

BrSettingsStore& brSettings() {
    static BrSettingsStore store;
    return store;
}

BrakeRegulatorDisplay& brakeRegulatorDisplay() {
    static BrakeRegulatorDisplay display;
    return display;
}

BR_regulator2ZI5D::BR_regulator2ZI5D(BrInputs& inputs) : _in(inputs) {}

void BR_regulator2ZI5D::_log(int bit, const std::string& line) {
    if (condevs::trSettings().get().logFlags & bit) _in.journal(line);
}

void readBrSettings(const CIniFile& ini, BrInputs& inputs) {
    const BrSettings d;
    BrSettings s;
    s.F_corrP = ini.getInt(kSection, "F_corrP", d.F_corrP);
    s.F_corrM = ini.getInt(kSection, "F_corrM", d.F_corrM);
    s.T_corrP = ini.getInt(kSection, "T_corrP", d.T_corrP);
    s.T_corrM = ini.getInt(kSection, "T_corrM", d.T_corrM);
    s.max_A = ini.getDouble(kSection, "max_A", d.max_A);
    brSettings().set(s);
    if (condevs::trSettings().get().logFlags & Log::kMain)
        inputs.journal(util::format("BR RD: corrFp=%d corrFm=%d corrTp=%d corrTm=%d max_A=%.2f", s.F_corrP, s.F_corrM,
                                    s.T_corrP, s.T_corrM, s.max_A));
}

void BR_regulator2ZI5D::readSettings(const CIniFile& ini) {
    readBrSettings(ini, _in);
}

void BR_regulator2ZI5D::writeSettings(CIniFile& ini) {
    const BrSettings s = brSettings().get();
    _log(Log::kMain, util::format("BR WR: corrFp=%d corrFm=%d corrTp=%d corrTm=%d max_A=%.2f", s.F_corrP, s.F_corrM,
                                  s.T_corrP, s.T_corrM, s.max_A));
    ini.setInt(kSection, "F_corrP", s.F_corrP);
    ini.setInt(kSection, "F_corrM", s.F_corrM);
    ini.setInt(kSection, "T_corrP", s.T_corrP);
    ini.setInt(kSection, "T_corrM", s.T_corrM);
    ini.setDouble(kSection, "max_A", s.max_A);
}

void BR_regulator2ZI5D::getParams(int values[4], double& maxA) {
    const BrSettings s = brSettings().get();
    values[0] = s.T_corrP, values[1] = s.T_corrM, values[2] = s.F_corrP, values[3] = s.F_corrM;
    maxA = s.max_A;
}

void BR_regulator2ZI5D::setParams(const int values[4], double maxA) {
    brSettings().set(
        {.F_corrP = values[2], .F_corrM = values[3], .T_corrP = values[0], .T_corrM = values[1], .max_A = maxA});
}

int BR_regulator2ZI5D::forceOf(int ia, int ib) const {
    const int F = util::toInt<int>(condevs::IabtoF(ia, ib));
    return F == 0 && ia != 0 && ib != 0 ? 1 : F;
}

void BR_regulator2ZI5D::setMovers() {
    nMover = std::max(0, _in.locoSections()) * kMotorsPerSection;
}

void BR_regulator2ZI5D::baseReset() {
    const double now = _in.now();
    prevTFa = -1, prevF0 = -1;
    Ia = Ib = -1;
    needF = -1;
    curV = prevV = -1.0;
    curA = 0.0, aHist1 = aHist2 = 1000.0;
    calcV0 = -1.0;
    Fdn = -1, st = 0, side = -1, p_st = 0, Vpm = 0, NP = 0, useFa = 0, FR = 0, nw_ret = -1;
    tNeedF = now;
    boksF = -1, slideDone = 1;
    dir = 0;
    stopT_1 = 0.0, tStop1 = 0.0;
    stopT_2 = kPeriod, tStop2 = now - 1.0;  // the first step is not held off
    code = BR_out::Regulated;
    out = {0.0, 0.0, BR_out::Regulated};
    _log(Log::kMain, util::format("BR: BASE reset nMover=%d", nMover));
}

void BR_regulator2ZI5D::reset() {
    const condevs::TrSettings tr = condevs::trSettings().get();
    curIa = curIb = -1;
    Ia = Ib = -1;
    minIa = minIb = 150, maxIa0 = 970, maxIb0 = 850;
    fmFromF = fmToF = fmCount = -1;
    fpFromF = fpToF = fpMaxF = fpCount = -1;
    W = _in.trainMass();
    const int old = nMover;
    setMovers();
    if (nMover > 0) {
        // A mass correction at or above the train's mass would leave no mass, and the mass per motor is a divisor.
        const double corrected = W - tr.M_corr * 1000.0;
        MperMover = (corrected > 0.0 ? corrected : W) / nMover;
        if (nMover != old)
            _log(Log::kMain, util::format("BR: reset nMover %d ==> %d MperMover=%.0f W=%.0f lokoW=%.0f", old, nMover,
                                          MperMover, W, _in.locoWeight()));
    }
    delta = tr.delta, delta_min = tr.delta_min;
    if (tr.flags & condevs::TrFlags::kBrakeOnly2) delta = delta_min = 25;
    AperS = kSlewRate;
    baseReset();
    FminRR = forceOf(minIa, minIb);
    dFeq = 6, dFnear = 12, dIcap = 16;
}

void BR_regulator2ZI5D::_setCurrentLimits() {
    maxIa = maxIa0, maxIb = maxIb0;
    const double v = curV * 3.6;
    switch (nMover) {
        case 8:
            maxIa = 970;
            break;
        case 12:
            if (v < kLimitChangeSpeed)
                maxIa = 625;
            else if (v > kLimitTopSpeed)
                maxIa = 700;
            else
                maxIa = util::toInt<int>(625.0 + (v - kLimitChangeSpeed) * 75.0 / (kLimitTopSpeed - kLimitChangeSpeed));
            if (v > kLimitChangeSpeed) maxIb = 650;
            break;
        case 16:
            maxIa = 500;
            break;
        default:
            break;
    }
}

bool BR_regulator2ZI5D::get_data() {
    if (FminRR < 0) {
        _log(Log::kExchangeErrors, "BR: get_data NO reset ERROR");
        reset();
    }
    prevV = curV;
    curV = _in.v();
    if (prevV > 0.0 && curV > 0.0) curV = (curV + prevV) / 2.0;
    curIa = util::toInt<int>(_in.armatureMean());
    curIb = util::toInt<int>(_in.field());
    curF = forceOf(curIa, curIb);
    minF = forceOf(minIa, minIb);
    const BrSettings s = brSettings().get();
    corF = (s.F_corrP - s.F_corrM) * 1000;

    auto& display = brakeRegulatorDisplay();
    const bool targetJustCleared = (prevV0 != 0.0 && in_V0 == 0.0) || (prevF0 != 0 && in_F0 == 0);
    display.curIa = targetJustCleared ? 0 : curIa;
    display.curIb = targetJustCleared ? 0 : curIb;

    _setCurrentLimits();
    display.maxIa = maxIa;
    display.maxIb = maxIb;
    const int totalLimit = nMover > 0 ? util::toInt<int>(kLargestTotalForce / nMover) - kTotalForceMargin : 0;
    maxF = std::min(forceOf(maxIa, maxIb), totalLimit);

    if (Ia < 0 || Ib < 0) Ia = curIa, Ib = curIb;
    Ia = std::max(Ia, minIa);
    Ib = std::max(Ib, minIb);
    setF = forceOf(Ia, Ib);
    _log(Log::kMain, util::format("BR: get_data curI=(%d,%d) minI=(%d,%d) maxI=(%d,%d) setI=(%d,%d) setF=%d", curIa,
                                  curIb, minIa, minIb, maxIa, maxIb, Ia, Ib, setF));
    updateStepForce();
    return true;
}

void BR_regulator2ZI5D::updateStepForce() {
    ldF = forceOf(Ia + delta_min, Ib) - forceOf(Ia, Ib);
    ndF = ldF * condevs::trSettings().get().near_time * 2;
}

int BR_regulator2ZI5D::checkStopTimes() {
    const double now = _in.now();
    int r = 0;
    if (stopT_1 != 0.0) {
        if (now - tStop1 < stopT_1) {
            _log(Log::kHoldOff, util::format("BR: curT=%f < stopT_1=%f", now - tStop1, stopT_1));
            code = BR_out::HeldOff;
            r = 1;
        } else {
            stopT_1 = 0.0;
        }
    }
    if (stopT_2 != 0.0) {
        if (now - tStop2 < stopT_2) {
            _log(Log::kHoldOff, util::format("BR: curT=%f < stopT_2=%f", now - tStop2, stopT_2));
            code = BR_out::HeldOff;
            r = r == 1 ? 3 : 2;
        } else {
            tStop2 = now;
            stopT_2 = kPeriod;
        }
    }
    nw_ret = r;
    return r;
}

void BR_regulator2ZI5D::SWS(int dI) {
    if (dI < 0) {
        _log(Log::kExchangeErrors, "BR: SWS dI < 0 ERR");
        dI = 0;
    }
    if (dI != 0) {
        tStop1 = _in.now();
        stopT_1 = dI / AperS;
    } else {
        stopT_1 = 0.0;
    }
}

int BR_regulator2ZI5D::get_time_count(double t) {
    for (int k = 1; k <= kMaxPeriods; ++k)
        if (k * kPeriod >= t) return k;
    _log(Log::kExchangeErrors,
         util::format("BR: get_time_count ERR t=%.2f AperS=%.2f SET count=%d", t, AperS, kPeriodsBeyondMax));
    return kPeriodsBeyondMax;
}

BR_out BR_regulator2ZI5D::result() {
    auto& shared = condevs::regulatorDisplay();
    const int setTotalKN = setF < 0 ? -1 : setF * nMover / 1000;
    const int needTotalKN = needF < 0 ? -1 : needF * nMover / 1000;
    shared.curA = curA;
    shared.calcV0 = calcV0;
    shared.tFaKN = tFa / 1000;
    shared.needFKN = needTotalKN;
    shared.setF = setF;
    shared.sumFKN = setTotalKN;
    shared.MaxFKN = in_MaxF / 1000;
    brakeRegulatorDisplay().setIa = Ia;
    brakeRegulatorDisplay().setIb = Ib;

    _log(Log::kMain,
         util::format("BR: result outI=(%d,%d) SumF_KH=%d SumNeedF_KH=%d", Ia, Ib, setTotalKN, needTotalKN));
    if (setTotalKN > 500000) _log(Log::kMain, util::format("BR: result SumF_KH=%d > 500000 ERR", setTotalKN));
    if (!(kEnable & 0x1)) {
        out.code = BR_out::Off;
    } else if (nMover <= 0) {
        out.code = BR_out::Off;
        if (nMover > kMinMoverCount) {
            _log(Log::kMain, "BR: nMover = 0 ERR");
            --nMover;
        }
    } else if (util::toInt<int>(out.Ia) != Ia || util::toInt<int>(out.Ib) != Ib || out.code != code) {
        out = {static_cast<double>(Ia), static_cast<double>(Ib), code};
    }
    _log(Log::kMain, util::format("BR: result (%.0f,%.0f, %d)", out.Ia, out.Ib, out.code));
    return out;
}

}  // namespace brake
