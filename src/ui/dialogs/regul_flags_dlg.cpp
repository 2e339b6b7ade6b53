#include "ui/dialogs/regul_flags_dlg.h"

#include <cstdint>

#include "condevs/regulator/traction_regulator.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/journal/journal.h"
#include "kernel/util/cp1251.h"
#include "ui/core/saved_change.h"
#include "ui/core/user_interface.h"
#include "ui/dialogs/field_numbers.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // paints
constexpr int kMiBShift = 20;  // bytes to MiB
constexpr std::uint32_t kBytesPerMiB = 1u << kMiBShift;

/// Where a field's value comes from and goes to.
enum class Source {
    Record,   ///< an integer of the regulator's record, as it stands
    Scaled,   ///< a double of the record, times `scale`, rounded
    Journal,  ///< the trace journal's budget, MiB, carried in the record's journal member
    Flag,     ///< "Dec2Delta"
};

struct Field {
    std::uint16_t id;
    Source source;
    std::size_t index;  ///< into the record's integers or doubles
    int scale;
    int min;
    int max;
};

// The record's integers: Flags, LogFlags, V0_eq, V0_near, near_time, delta, delta_min, delta_start, min_hill_IF,
// max_dOUT, start_V, gap, maxF_time, start_T, F_corr, M_corr, T_corr, AperSec, OP_wait, FreeJou, OldStart, Boks_dF
// (kN); its doubles: start_A, max_A, boks_K, uz_K.
constexpr std::size_t kFreeJou = 19;
constexpr Field kFields[] = {
    {1, Source::Record, 0, 1, 0, 262143},   // Flags
    {2, Source::Record, 1, 1, 0, 65535},    // LogFlags
    {3, Source::Record, 2, 1, 0, 3},        // V0_eq
    {4, Source::Record, 3, 1, 0, 9},        // V0_near
    {5, Source::Record, 4, 1, 0, 60},       // near_time
    {6, Source::Record, 5, 1, 0, 50},       // delta
    {7, Source::Record, 6, 1, 0, 50},       // delta_min
    {8, Source::Record, 7, 1, 0, 50},       // delta_start
    {9, Source::Record, 8, 1, 0, 400},      // min_hill_IF
    {10, Source::Record, 9, 1, 0, 200},     // max_dOUT
    {11, Source::Record, 10, 1, 0, 5},      // start_V, whole km/h
    {12, Source::Record, 11, 1, 0, 20},     // gap
    {13, Source::Record, 12, 1, 0, 60},     // maxF_time
    {14, Source::Scaled, 0, 1000, 0, 100},  // start_A, thousandths
    {15, Source::Scaled, 1, 100, 0, 30},    // max_A, hundredths
    {16, Source::Record, 13, 1, 0, 200},    // start_T
    {17, Source::Record, 14, 1, 0, 9},      // F_corr
    {18, Source::Record, 15, 1, 0, 999},    // M_corr
    {19, Source::Record, 16, 1, 0, 5},      // T_corr
    {20, Source::Journal, kFreeJou, 1, 1, 512},
    {21, Source::Scaled, 2, 100, 0, 99},  // boks_K, hundredths
    {22, Source::Scaled, 3, 100, 0, 99},  // uz_K, hundredths
    {23, Source::Record, 20, 1, 0, 1},    // OldStart
    {24, Source::Record, 21, 1, 1, 6},    // Boks_dF, kN
    {25, Source::Record, 17, 1, 10, 90},  // AperSec, whole A/s
    {26, Source::Record, 18, 1, 0, 9},    // OP_wait
    {27, Source::Flag, 0, 1, 0, 1},       // Dec2Delta
};
constexpr std::uint16_t kJournalField = 20;
constexpr std::uint16_t kDec2DeltaField = 27;

/// A scaled double as its field shows it. Rounded, not truncated: 0.29 x 100 is 28.999... in doubles, and a
/// truncated field would store 0.28 when the dialog is only opened and accepted.
int scaled(double x, int scale) {
    return fields::rounded(x * scale);
}

}  // namespace

condevs::TR_handle* CRegulFlagsDlg::defaultRegulator() {
    return &condevs::theTRregulator();
}

CRegulFlagsDlg::CRegulFlagsDlg(std::string_view title, std::string_view text, std::uint16_t id,
                               condevs::TR_handle* regulator)
    : CUIMultyValueDialog(title, id, text, kDriverMode), _regulator(regulator) {}

void CRegulFlagsDlg::open() {
    setMaskText(
        "флаги:       @1^6 \nLogFlags:    @2^6 \nV0_eq,км/ч*2:@3^1 \nV0_near,км/ч:@4^1 \ntime_near,с: @5^2 \ndelta:    "
        "   @6^6 \ndelta min:   @7^5 \ndelta start: @8^5 \nmin OUT:     @9^6 \nmax_dOUT:    @10^6 \nV start,км/ч:@11^1 "
        "\nstep:        @12^2 \nmaxF_time,с: @13^2 \nстарт.уск: 0.@14^3 \nмакс. уск: 0.@15^2 \nT start,c: @16^3 \nF "
        "corr,KH:\t@17^1 \nM corr, т: @18^3 \nT corr, c: @19^1 \nFree MB:   @20^3 \nКоэф.бокс: 0.@21^2 \nКоэф.юза:  "
        "0.@22^2 \nСтарый старт:@23^1 \ndF бокс/юз,KH:@24^1 \nA per sec: @25^2 \nOP_wait,c:\t@26^1 \nадапт "
        "дел:\t@27^1 \n "_cp);
    // Without a regulator nothing can be read: its fields open at their lowest values.
    condevs::TrParams record;
    const bool present = _regulator != nullptr;
    if (present) record = _regulator->getParams();
    for (const Field& f : kFields) {
        switch (f.source) {
            case Source::Record:
                setValue(std::make_unique<CUIIntValue>(f.id, present ? record.ints[f.index] : f.min, f.min, f.max));
                break;
            case Source::Scaled:
                setValue(std::make_unique<CUIIntValue>(f.id, present ? scaled(record.doubles[f.index], f.scale) : f.min,
                                                       f.min, f.max));
                break;
            case Source::Journal:
                setValue(std::make_unique<CUIIntValue>(f.id, static_cast<int>(jou::getFreeSpace() >> kMiBShift), f.min,
                                                       f.max));
                break;
            case Source::Flag:
                setValue(std::make_unique<CUIBoolValue>(f.id, condevs::trSettings().get().dec2Delta, "*", "-"));
                break;
        }
    }
}

void CRegulFlagsDlg::accept() {
    condevs::TrParams record;
    for (const Field& f : kFields) {
        switch (f.source) {
            case Source::Record:
            case Source::Journal:
                record.ints[f.index] = getIntValue(f.id);
                break;
            case Source::Scaled:
                record.doubles[f.index] = static_cast<double>(getIntValue(f.id)) / f.scale;
                break;
            case Source::Flag:
                break;
        }
    }
    if (_regulator) _regulator->setParams(record);
    condevs::trSettings().setDec2Delta(getBoolValue(kDec2DeltaField));
    if (_regulator) _regulator->writeSettings();
    jou::setFreeSpace(static_cast<std::uint32_t>(getIntValue(kJournalField)) * kBytesPerMiB);
    confirmSaved({ChangedFile::Settings},
                 [] { messageBox("Подтверждение"_cp, "Параметры регулятора сохранены"_cp, kPopupLife, 0, 0, 0); });
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> regulFlagsDlg(const ScreenSpec& spec) {
    return std::make_unique<CRegulFlagsDlg>(spec.title, "", 0);
}
}  // namespace ui::entry
