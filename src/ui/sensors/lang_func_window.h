#pragma once
/// A function window titled by language id, with its literal title as fallback. User-interface task only.
#include "ui/core/items.h"
#include "ui/core/lang.h"

namespace ui {

class CUILangFuncWindow : public CUIFuncWindow {
public:
    CUILangFuncWindow(std::string_view title, std::uint32_t langId, Painter painter, std::uint8_t mask = kDriverMode)
        : CUIFuncWindow(title, std::move(painter), 0, mask), _langId(langId) {}
    std::string getTitle() override { return lang::textOr(_langId, storedTitle()); }

private:
    std::uint32_t _langId;
};

}  // namespace ui
