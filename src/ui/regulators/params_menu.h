#pragma once
/// The service menus of the traction side's named parameter sets (the traction regulator's, the electric brake's):
/// a value dialog over the set's values and the two actions that restore the set from the parameter file and save it
/// there. The values act at once; they reach the file only by "Сохранить парам.". User-interface task only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/dialog.h"

namespace condevs {
class NamedParams;
}

namespace ui {

/// One field of a parameter dialog: a floating-point field 9 characters wide that accepts 0 to `max`.
struct ParamField {
    std::uint16_t id;             ///< the field's id in the mask
    int index;                    ///< the value's index in its set
    double max;                   ///< the largest entry, in the unit shown
    double shownPerStored = 1.0;  ///< from the set's unit to the one shown: 3.6 shows m/s in km/h
};

/// One line per field, in the table's order, labelled by the value's name cut or padded to 9 characters.
std::string paramsMask(const condevs::NamedParams& params, std::span<const ParamField> fields);

/// The dialog over a set. It reads the set each time it opens. On enter it stores each field that was changed; a
/// field left as it was shown keeps the exact value, which its two decimals may not show.
class CParamsDlg : public CUIMultyValueDialog {
public:
    CParamsDlg(std::string_view title, std::uint16_t id, std::uint8_t mask, condevs::NamedParams& params,
               std::span<const ParamField> fields);
    void open() override;
    void accept() override;

protected:
    /// Runs after the fields are stored, before "Параметры изменены" shows.
    virtual void applied() {}

private:
    condevs::NamedParams& _params;
    std::span<const ParamField> _fields;
    std::vector<std::string> _opened;  ///< each field's text as the dialog opened
};

/// Restores the set from the parameter file: "Хорошо" / "Параметры восстан-ы", or "Не удалось" / "считать
/// параметры" when the file is missing or unreadable (then nothing changes). A write-back of the file read that the
/// disk refuses is told as every kept file's is ("Ошибка записи", "ОШ.ЗАПИСИ") and written once the disk takes it.
void loadParamsAction(condevs::NamedParams& params);
/// Writes every value of the set, leaving the file's other keys: "Хорошо" / "Параметры сохранены", or "Не удалось" /
/// "сохранить параметры".
void saveParamsAction(condevs::NamedParams& params);

/// Appends a menu (service mode) with the editor and both actions over the set.
void addParamsMenu(CUIScreen& parent, std::string_view title, std::unique_ptr<CUIScreen> editor,
                   condevs::NamedParams& params);

}  // namespace ui
