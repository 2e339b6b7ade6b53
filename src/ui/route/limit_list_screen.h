#pragma once
/// A window listing speed limits of the loaded route: the permanent ones, those in force for automatic driving or
/// those kept for the trip record. Only limits more than 1 km/h below the configured maximum velocity are listed,
/// each as its kilometre/picket span with its speed and, on a second line, its kind. User-interface task only.
#include <functional>
#include <vector>

#include "storage/limits/vlims.h"
#include "ui/core/items.h"

namespace ui {

class CDynVlimListScr : public CUILangTextWindow {
public:
    using ListFunction = std::function<std::vector<storage::vlims::elem>()>;

    CDynVlimListScr(ListFunction list, std::string_view title, std::uint32_t langId, std::uint8_t mask);

    std::string getText() override;
    std::string getFieldText(int) override { return {}; }

private:
    ListFunction _list;
    std::string _text;
};

}  // namespace ui
