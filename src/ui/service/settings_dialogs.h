#pragma once
/// The setting dialogs of "Экран и звук", "Настройка" and the sound menu: the sound volume, the run intensity with
/// its preview of the target speed, the cab display's picture settings and the sound message player. Used by the
/// user-interface task only.
#include <cstdint>
#include <string_view>

#include "ui/core/dialog.h"

namespace ui {

/// The sound volume in percent of the full byte 255. Accepting it sets the volume, stores it as a fraction
/// ("interface"/"sound_volume"), plays the acceptance sound at the new volume and confirms.
class CSoundVolumeDlg : public CUISetValueDlg {
public:
    static constexpr std::uint16_t kAcceptSound = 576;

    CSoundVolumeDlg(std::string_view title, std::uint32_t titleId);
    /// Starts from the present volume.
    void open() override;
    void accept() override;
};

/// The run intensity: the fraction of the speed limit that automatic driving aims at, in percent. Every change
/// previews the target speed under the bar; the final value is set at once and the settings are saved without
/// delay. It lasts for the run: nothing reads it back at the next start.
class CRunIntensityDlg : public CUISetValueDlg {
public:
    static constexpr std::uint32_t kTitleId = 50;

    explicit CRunIntensityDlg(std::string_view title);
    /// Starts from the controller's fraction (100 % above 97 %).
    void open() override;
    void accept() override;

    /// The text under the bar: the schedule's notice, or the allowed and the previewed target speed.
    static std::string previewText();
};

/// "Настр.экрана СИМ": the profile's height span, the pickets, the bar widths of the current and speed charts and
/// the highlighting of the limits on the cab display's picture.
class CSimScreenDlg : public CUIMultyValueDialog {
public:
    enum Field : std::uint16_t {
        kPathScale = 1,  ///< m, the profile figure's least height span
        kPickets = 2,
        kCurrentScale = 3,  ///< A per bar of the current chart
        kSpeedScale = 4,    ///< km/h per bar of the wheel-speed chart
        kLimitHighlight = 5,
    };

    explicit CSimScreenDlg(std::string_view title);
    void open() override;
    void accept() override;
};

/// Plays a sound message by its number: the arrow keys step the number and play it at once, accepting plays the
/// number in the field.
class CMessageCodeDlg : public CUIMultyValueDialog {
public:
    static constexpr std::uint16_t kField = 1;
    static constexpr int kFirstCode = 550;
    static constexpr int kMinCode = 500;
    static constexpr int kMaxCode = 800;

    explicit CMessageCodeDlg(std::string_view title);
    void open() override;
    void accept() override;
    bool MsgKey(UserInterface& ui, Key key) override;

private:
    void _offer(int code);
};

}  // namespace ui
