#pragma once
/// "CAN" of the debugging menu: the transmit and receive tests on CAN 1, CAN 2 (only with the data modem's CANopen
/// driver) and the CAN test adapter, the test adapter with its bit rate and counters, and the SDO tests.
#include <string>

#include "ui/core/screen.h"

namespace ui {

/// Builds the tree and appends its root "CAN" to the parent.
void CCanDiagMenu(CUIScreen& parent);

/// "Скорость": the bit-rate code the CAN test adapter takes when it opens. Its title shows the chosen rate.
class CCanBitRateMenu final : public CUIMenu {
public:
    explicit CCanBitRateMenu(std::string_view title);

    std::string getTitle() override;
    /// Lists the ten rates; back leads to the menu around.
    void open() override;
    /// Takes the rate under the cursor; nothing else changes until the adapter opens.
    void accept() override;
};

}  // namespace ui
