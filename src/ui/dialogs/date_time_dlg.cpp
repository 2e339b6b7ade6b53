/*
 * Fills six number fields with a starting date and time, and on acceptance turns them into a day
 * number and milliseconds since midnight. Both are checked before anything is changed, so a
 * refused entry leaves the clocks as they were. A valid pair goes to the device and, from a
 * master, over the radio-control facade with the same two numbers.
 */
#include "ui/dialogs/date_time_dlg.h"

#include <string>

#include "drivers/layer/driver_facade.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/clock.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::int32_t kMaskTextId = 5000;
constexpr int kPopupLife = 3;  // paints
// 24 * 60 * 60 * 1000. It is also the mark of an invalid time in accept(), as a real time of day
// stays below it.
constexpr std::uint32_t kMsPerDay = 86400000;
/// The first day number that names a valid date; below it the date is refused.
constexpr std::uint32_t kFirstValidDay = 2361222;

// The field numbers named after "@" in the mask text of open().
enum Field : std::uint16_t { Hour = 1, Minute = 2, Second = 3, Day = 4, Month = 5, Year = 6 };

// current() fills this by position in its last return, so the order of the members matters.
struct Fields {
    int hour, minute, second, day, month, year;
};

/// The fields to start from: the default date-time with the EKS controller, else the computer's local time.
Fields current() {
    if (kernel::isEksController()) {
        const datetime::CSDateTime start;
        Fields f{};
        os::dayNumberToDate(start.day, f.year, f.month, f.day);
        // Whole seconds since midnight, then split: 45015 gives 45015 / 3600 = 12 hours, 750 % 60
        // = 30 minutes and 45015 % 60 = 15 seconds.
        const std::uint32_t s = start.milliseconds / 1000;
        f.hour = static_cast<int>(s / 3600);
        f.minute = static_cast<int>(s / 60 % 60);
        f.second = static_cast<int>(s % 60);
        return f;
    }
    const platform::LocalTime t = platform::localTime();
    return {t.hour, t.minute, t.second, t.day, t.month, t.year};
}

}  // namespace

CDateTimeDlg::CDateTimeDlg(std::string_view title, std::uint32_t langId)
    : CUILangValueDialog(title, langId, 0, {}, kDriverMode) {}

void CDateTimeDlg::open() {
    setMaskText(lang::getString(kMaskTextId) + "\n" + "\n" + "     @1^2:@2^2:@3^2 \n" + "     @4^2/@5^2/@6^2 \n");
    const Fields f = current();
    setValue(std::make_unique<CUIIntValue>(Hour, f.hour, 0, 23));
    setValue(std::make_unique<CUIIntValue>(Minute, f.minute, 0, 59));
    setValue(std::make_unique<CUIIntValue>(Second, f.second, 0, 59));
    // The limits of day and month are wider than the calendar, so 32 or month 13 can be entered;
    // accept() has to check the date as a whole.
    setValue(std::make_unique<CUIIntValue>(Day, f.day, 0, 32));
    setValue(std::make_unique<CUIIntValue>(Month, f.month, 0, 99));
    // Only the last two digits fit the field: 2015 is shown as 15.
    setValue(std::make_unique<CUIIntValue>(Year, f.year % 100, 0, 99));
}

void CDateTimeDlg::accept() {
    const int hour = getIntValue(Hour);
    const int minute = getIntValue(Minute);
    const int second = getIntValue(Second);
    // 12:30:15 becomes ((12 * 60 + 30) * 60 + 15) * 1000 = 45015000. The largest result, 86399000,
    // still fits an int before the cast.
    const std::uint32_t ms = hour < 24 && minute < 60 && second < 60
                                 ? static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000)
                                 : kMsPerDay;
    const int day = getIntValue(Day);
    const int month = getIntValue(Month);
    const int year = getIntValue(Year);
    // An impossible date, such as 31 April, is replaced by the day just below the limit. The
    // single comparison further down then catches it, and dateToDayNumber() is not called with it.
    const std::uint32_t dayNumber =
        datetime::isValidDate(year, month, day) ? os::dateToDayNumber(year, month, day) : kFirstValidDay - 1;
    // Time is checked first, so when both parts are wrong only the time is reported.
    if (ms >= kMsPerDay) {
        messageBox("Ошибка"_cp, "Недопустимое время"_cp, kPopupLife, 0, 0, 0);
        return;
    }
    if (dayNumber < kFirstValidDay) {
        messageBox("Ошибка"_cp, "Недопустимая дата"_cp, kPopupLife, 0, 0, 0);
        return;
    }
    kernel::syncDayTime();
    driver::setDeviceTime(dayNumber, ms);
    auto& log = logs::get(logs::App);
    // Written after the resynchronisation, so the log shows the time of day that resulted from it.
    log << "timer after: " << os::timeToString(static_cast<std::uint32_t>(os::time() * 1000.0) % kMsPerDay)
        << std::endl;
    log << std::string(44, '-') << std::endl;
    if (rt::isMaster()) rt::sendDateTime(dayNumber, ms);
}

}  // namespace ui

namespace ui::entry {
std::unique_ptr<CUIScreen> dateTimeDlg(const ScreenSpec& spec) {
    // A language id of 0 means that the menu entry names none, and the dialog's own title is used.
    return std::make_unique<CDateTimeDlg>(spec.title, spec.langId != 0 ? spec.langId : CDateTimeDlg::kTitleId);
}
}  // namespace ui::entry
