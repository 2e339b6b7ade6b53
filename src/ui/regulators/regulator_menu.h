#pragma once
/// "Ручные тесты": the manual traction and braking test screens and the traction regulator's coefficients.
#include <string_view>

namespace ui {

class CUIScreen;

/// Appends the menu to the parent and fills it.
void createRegulatorMenu(CUIScreen& parent, std::string_view title);

}  // namespace ui
