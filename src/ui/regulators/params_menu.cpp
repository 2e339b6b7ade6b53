/*
 * Drives a value dialog from a table of fields and wraps a parameter set in load and save actions
 * with a message for each outcome. Opening copies the set into the fields and remembers the text
 * of each; accepting compares the texts and writes back the fields that differ. The remembered
 * texts are matched to the table by position, so `open` has to fill them before `accept` can store
 * a value. The dialog holds a reference to the set and a span over the table, so both must outlive
 * it.
 */
#include "ui/regulators/params_menu.h"

#include "condevs/params/named_params.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "ui/core/items.h"
#include "ui/core/user_interface.h"

namespace ui {

namespace {

constexpr int kPopupLife = 3;  // s
constexpr std::uint8_t kServiceOnly = 32;
constexpr std::size_t kLabelWidth = 9;

void popup(std::string_view caption, std::string_view text) {
    messageBox(caption, text, kPopupLife, 0, 0, 0);
}

}  // namespace

std::string paramsMask(const condevs::NamedParams& params, std::span<const ParamField> fields) {
    std::string mask;
    for (const ParamField& field : fields) {
        std::string label = params.paramName(field.index);
        label.resize(kLabelWidth, ' ');
        // The id after "@" is what `open` and `accept` later use to reach the field. A name "ABC"
        // with id 10 gives "ABC", six blanks, then ":@10^9 " and a line break.
        mask += label + ":@" + std::to_string(field.id) + "^9 \n";
    }
    return mask + " ";
}

CParamsDlg::CParamsDlg(std::string_view title, std::uint16_t id, std::uint8_t mask, condevs::NamedParams& params,
                       std::span<const ParamField> fields)
    : CUIMultyValueDialog(title, id, paramsMask(params, fields), mask), _params(params), _fields(fields) {}

void CParamsDlg::open() {
    _opened.clear();
    for (const ParamField& field : _fields) {
        // Shown in single precision, as the display has room for.
        const double shown = static_cast<float>(_params.get(field.index) * field.shownPerStored);
        auto value = std::make_unique<CUIFloatValue>(field.id, shown, 0.0, field.max);
        // The text comes from the value object itself, so `accept` compares like with like. It
        // must be read before the move on the next line empties the pointer.
        _opened.push_back(value->text());
        setValue(std::move(value));
    }
}

void CParamsDlg::accept() {
    // The second bound makes an `accept` without an earlier `open` store nothing.
    for (std::size_t i = 0; i < _fields.size() && i < _opened.size(); ++i) {
        const ParamField& field = _fields[i];
        const CUIValue* value = findValue(field.id);
        if (value == nullptr || value->text() == _opened[i]) continue;
        _params.set(field.index, getFloatValue(field.id) / field.shownPerStored);
    }
    // This hook and the message follow even when no field was changed.
    applied();
    popup("Хорошо"_cp, "Параметры изменены"_cp);
}

void loadParamsAction(condevs::NamedParams& params) {
    // A missing file reads as an empty one, which would then be written with the present values: it is a failure.
    const bool present = platform::fs::exists(CIniFile(std::string(condevs::kParamFile)).path(1));
    if (present && params.load(condevs::kParamFile, condevs::kParamSection)) {
        popup("Хорошо"_cp, "Параметры восстан-ы"_cp);
        return;
    }
    popup("Не удалось"_cp, "считать параметры"_cp);
}

void saveParamsAction(condevs::NamedParams& params) {
    if (params.save(condevs::kParamFile, condevs::kParamSection)) {
        popup("Хорошо"_cp, "Параметры сохранены"_cp);
        return;
    }
    popup("Не удалось"_cp, "сохранить параметры"_cp);
}

void addParamsMenu(CUIScreen& parent, std::string_view title, std::unique_ptr<CUIScreen> editor,
                   condevs::NamedParams& params) {
    auto menu = std::make_unique<CUIMenu>(title, 0, kServiceOnly);
    menu->addChild(std::move(editor));
    menu->addChild(std::make_unique<CUIAction>("Загрузить парам."_cp, [&params](int, std::int32_t) {
        loadParamsAction(params);
        return 0;
    }));
    menu->addChild(std::make_unique<CUIAction>("Сохранить парам."_cp, [&params](int, std::int32_t) {
        saveParamsAction(params);
        return 0;
    }));
    parent.addChild(std::move(menu));
}

}  // namespace ui
