#pragma once
// A value dialog of the parameter menus, current on a user interface driven by hand, with the default language.
#include <string_view>

#include "kernel/util/cp1251.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

template <class Dialog>
class DialogFixture : public UiFixture {
protected:
    explicit DialogFixture(std::string_view titleUtf8) : dialog(util::cp1251::fromUtf8(titleUtf8), "", 0) {}
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        ui().setCurrent(&dialog);
    }
    void TearDown() override {
        ui().setCurrent(nullptr);
        UiFixture::TearDown();
    }
    Dialog dialog;
};

}  // namespace kelvo::test
