// Sound messages: the switch, the codes, the tables and the interface settings.
#include "ui/core/sound.h"

#include <gtest/gtest.h>

#include "facades/ui.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "support/installation.h"
#include "ui/core/display.h"

namespace {

using ui::CSound;

// Every test works on the one process-wide CSound, so the switch, the last code and the volume
// outlive a test. A test that depends on the switch therefore sets it first, while the table
// lookups are static and need no state.
class Sounds : public kelvo::test::InstallationFixture {
protected:
    CSound& sound = CSound::instance();
};

TEST_F(Sounds, OnlyASwitchedOnSoundBecomesTheLastCode) {
    sound.setOn(true);
    EXPECT_EQ(sound.play(551), 551);
    sound.setOn(false);
    // While off, play answers with the code remembered from before, so 550 is neither returned nor
    // stored.
    EXPECT_EQ(sound.play(550), 551) << "off: the previous code";
    EXPECT_EQ(sound.play(CSound::kNone), CSound::kNone);
    EXPECT_EQ(sound.getLastCode(), 551) << "none plays nothing";
    sound.setOn(true);
    EXPECT_EQ(ui::play(ui::Sound::Attention), 576);
    put("data/sound/577.wav", "not a wave");
    EXPECT_EQ(sound.play(577), 577) << "a file that does not play is silent";
}

TEST_F(Sounds, TheTablesOfNamesAndOfTheTestMenu) {
    EXPECT_EQ(CSound::soundName(626), "Перекл.рекуп"_cp);
    EXPECT_EQ(CSound::soundName(575), "Автовед.в подсказ."_cp);
    EXPECT_EQ(CSound::soundName(558), "");
    EXPECT_EQ(CSound::menuSoundCode(0), 550);
    EXPECT_EQ(CSound::menuSoundCode(33), 609);
    // Index 33 is the last with a code. Both 34 and -1 give kNone instead of reading outside the
    // table.
    EXPECT_EQ(CSound::menuSoundCode(34), CSound::kNone);
    EXPECT_EQ(CSound::menuSoundCode(-1), CSound::kNone);
    // A code may lack a name, as 558 does, but none offered in the menu may.
    for (int i = 0; i < CSound::kMenuSoundCount; ++i)
        EXPECT_FALSE(CSound::soundName(CSound::menuSoundCode(i)).empty()) << i;
}

TEST_F(Sounds, TheInterfaceSettings) {
    CIniFile& settings = kernel::mainSettings();
    settings.setDouble("interface", "sound_volume", 0.5);
    settings.setDouble("interface", "display_intensity", 0.25);
    settings.setBool("interface", "sound", false);
    // The stored values reach the singletons only through this call: the volume 0.5 becomes the
    // integer 127, the intensity stays a fraction.
    ui::loadInterfaceSettings();
    EXPECT_EQ(sound.getVolume(), 127);
    EXPECT_FALSE(sound.isOn());
    EXPECT_EQ(ui::CDisplay::instance().getIntensity(), 0.25);
}

}  // namespace
