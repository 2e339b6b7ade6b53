#pragma once
// A value dialog of the parameter menus, current on a user interface driven by hand, with the default language.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "ui/core/keys.h"
#include "ui/core/values.h"
#include "ui/screen_fixture.h"

namespace kelvo::test {

template <class Dialog>
class DialogFixture : public CurrentScreenFixture {
protected:
    explicit DialogFixture(std::string_view titleUtf8) : dialog(util::cp1251::fromUtf8(titleUtf8), "", 0) {}
    ui::CUIScreen& screen() override { return dialog; }

    /// Selects a field and types the value into it, padded with zeros to the field's width, as the driver does.
    template <class D = Dialog>
    void typeInto(std::uint16_t id, int value, D& into) {
        into.selectValue(id);
        std::string digits = std::to_string(value);
        const ui::CUIValue* field = into.findValue(id);
        ASSERT_NE(field, nullptr) << "field " << id;
        if (static_cast<int>(digits.size()) < field->width()) digits.insert(0, field->width() - digits.size(), '0');
        for (char c : digits) into.MsgKey(ui(), ui::digitKey(c - '0'));
    }
    void typeInto(std::uint16_t id, int value) { typeInto(id, value, dialog); }

    Dialog dialog;
};

}  // namespace kelvo::test
