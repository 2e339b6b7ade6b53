/*
 * Sends numbered messages to the cab unit and to the computer's wave files, and turns the
 * "interface" settings into brightness, volume and the sound switch. One shared object holds the
 * state, which `loadInterfaceSettings` fills and `play` reads on each call, so a changed switch or
 * volume counts from the next message. Two constant tables give the messages their names and their
 * order in the test menu.
 */
#include "ui/core/sound.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "drivers/layer/display_commands.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/paths.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/to_int.h"
#include "platform/files.h"
#include "platform/misc.h"
#include "ui/core/display.h"

namespace ui {

namespace {

constexpr std::string_view kSection = "interface";
constexpr double kFullVolume = 255.0;

constexpr std::array<std::pair<std::uint16_t, std::string_view>, 34> kNames{{
    {550, "Красный"_cp},
    {551, "Желтый"_cp},
    {552, "Ограничение"_cp},
    {553, "Переезд"_cp},
    {554, "Тормоз"_cp},
    {555, "Вставка"_cp},
    {556, "УКСПС"_cp},
    {557, "Диск"_cp},
    {560, "Белый"_cp},
    {561, "Станция"_cp},
    {564, "Сбор рекуп."_cp},
    {575, "Автовед.в подсказ."_cp},
    {576, "Внимание"_cp},
    {581, "Начало движения"_cp},
    {608, "До останова"_cp},
    {609, "Отказ ПТ"_cp},
    {611, "Наруш.Рекуп."_cp},
    {612, "Вмеш.маш."_cp},
    {613, "Срабат.БВ"_cp},
    {614, "Срабат.ГВ"_cp},
    {615, "Сигнал ТМ"_cp},
    {616, "Низкое давл.ТМ"_cp},
    {617, "Нет АЛСН"_cp},
    {618, "Сигнал ВИП"_cp},
    {619, "Откл. цепей"_cp},
    {622, "Нет связи КСЛ"_cp},
    {623, "Нет связи СУЛР"_cp},
    {624, "Нет связи"_cp},
    {625, "Разбор рекуп."_cp},
    {626, "Перекл.рекуп"_cp},
    {627, "Кран 254"_cp},
    {647, "Вним.Неиспр."_cp},
    {656, "Подготовка к торм."_cp},
    {657, "Отпуск"_cp},
}};

// Holds the same 34 codes as `kNames`, in menu order. A new message needs an entry in both tables
// and a larger `kMenuSoundCount`; a count raised without an entry here would leave a 0 at the end.
constexpr std::array<std::uint16_t, CSound::kMenuSoundCount> kMenuOrder{
    550, 551, 560, 555, 556, 554, 557, 553, 552, 561, 612, 613, 614, 615, 616, 617, 618,
    619, 608, 622, 623, 624, 564, 625, 626, 611, 627, 656, 657, 576, 575, 581, 647, 609,
};

}  // namespace

CSound& CSound::instance() {
    static CSound sound;
    return sound;
}

std::uint16_t CSound::play(std::uint16_t code) {
    if (code == kNone) return kNone;
    // With sound off nothing is stored, so the caller gets the code of an earlier message.
    if (isOn()) {
        _lastCode.store(code, std::memory_order_relaxed);
        // The volume goes only with the unit's command; the wave file below is played without one.
        driver::sendSoundCommand(std::make_unique<driver::Adsp_command>(code, getVolume()));
        const std::string file = kernel::getPath(kernel::kPathSounds) + std::to_string(code) + ".wav";
        if (platform::fs::exists(file)) platform::sound::play(file);
    }
    return getLastCode();
}

std::string CSound::soundName(std::uint16_t code) {
    const auto it = std::find_if(kNames.begin(), kNames.end(), [code](const auto& e) { return e.first == code; });
    return it == kNames.end() ? std::string() : std::string(it->second);
}

std::uint16_t CSound::menuSoundCode(int i) {
    return i >= 0 && i < kMenuSoundCount ? kMenuOrder[static_cast<std::size_t>(i)] : kNone;
}

void loadInterfaceSettings() {
    const CIniFile& settings = kernel::mainSettings();
    CDisplay::instance().setIntensity(settings.getDouble(kSection, "display_intensity", 1.0));
    const double volume = settings.getDouble(kSection, "sound_volume", 1.0);
    CSound& sound = CSound::instance();
    sound.setOn(settings.getBool(kSection, "sound", true));
    // The setting is a fraction of full volume: 0.2 gives 51, the default 1.0 gives 255.
    sound.setVolume(util::toInt<std::uint8_t>(kFullVolume * volume));
}

}  // namespace ui
