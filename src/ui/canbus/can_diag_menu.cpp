#include "ui/canbus/can_diag_menu.h"

#include <memory>

#include "facades/ui.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/util/cp1251.h"
#include "ui/canbus/can_rx_test.h"
#include "ui/canbus/can_test_adapter.h"
#include "ui/canbus/can_tx_test.h"
#include "ui/canbus/canopen_menu.h"
#include "ui/canbus/sdo_tests.h"
#include "ui/core/items.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

constexpr std::uint8_t kMask = 0x80;
constexpr int kPopupLife = 3;  // s
constexpr int kBitRates = 10;

CUIMenu& addMenu(CUIScreen& parent, std::string_view title) {
    return *parent.addChild(std::make_unique<CUIMenu>(title, 0, kMask));
}

void addSwitch(CUIScreen& menu, std::string_view label, CUISwitchItem::StateFunction state) {
    menu.addChild(
        std::make_unique<CUISwitchItem>(label, std::move(state), std::string("вкл"_cp), std::string("выкл"_cp), kMask));
}

void addWindow(CUIScreen& menu, std::string_view title, CUIFuncWindow::Painter painter) {
    menu.addChild(std::make_unique<CUIFuncWindow>(title, std::move(painter), 0, kMask));
}

/// "Прд 1 - настр", "Прд 1", "Прд 2 - настр", "Прд 2" of one bus.
void addTransmitTests(CUIScreen& menu, CanTxTest first, CanTxTest second) {
    for (const auto& [test, digit] : {std::pair{first, "1"}, std::pair{second, "2"}}) {
        const std::string label = std::string("Прд "_cp) + digit;
        menu.addChild(std::make_unique<CCanTxSettingsDlg>(label + std::string(" - настр"_cp), canTxSettings(test)));
        addSwitch(menu, label, [test](bool request) { return toggleCanTxTest(test, request); });
    }
}

void addSdoSwitch(CUIScreen& menu, std::string_view label, SdoTest test) {
    addSwitch(menu, label, [test](bool request) { return toggleSdoTest(test, request); });
}

void addSdoStatus(CUIScreen& menu, std::string_view upload, std::string_view download, SdoTestSpec::Place uploads,
                  SdoTestSpec::Place downloads) {
    addWindow(menu, upload, [uploads](Key key) { return sdoUploadTestStatus(uploads, key); });
    addWindow(menu, download, [downloads](Key key) { return sdoDownloadTestStatus(downloads, key); });
}

void buildCan1(CUIScreen& root) {
    CUIMenu& can1 = addMenu(root, "CAN 1");
    addTransmitTests(can1, CanTxTest::Can1First, CanTxTest::Can1Second);
    addSwitch(can1, std::string("Прм C1"_cp), toggleCanRxTestC1);
    addWindow(can1, std::string("Прм C1 1FE"_cp), [](Key key) { return canRxStatusText(canRxSlotC1(), key); });
}

void buildCan2(CUIScreen& root) {
    if (driver::LorkDriver::instance().driver() == nullptr) return;
    CUIMenu& can2 = addMenu(root, "CAN 2");
    addTransmitTests(can2, CanTxTest::Can2First, CanTxTest::Can2Second);
    // Counts the frames of CAN 1, as "Прм C1" does.
    addSwitch(can2, std::string("Прм C2"_cp), toggleCanRxTestC2);
    addWindow(can2, std::string("Прм C2 1FE"_cp), [](Key key) { return canRxStatusText(canRxSlotC2(), key); });
}

void buildMonitor(CUIScreen& root) {
    using enum SdoTest;
    CUIMenu& monitor = addMenu(root, std::string("Монитор"_cp));
    monitor.addChild(std::make_unique<CCanBitRateMenu>(std::string("Скорость"_cp)));
    addSwitch(monitor, std::string("Монитор"_cp), toggleCanTestAdapter);
    addWindow(monitor, std::string("Трафик"_cp), canTestAdapterTrafficText);
    addWindow(monitor, std::string("Ошибки"_cp), canTestAdapterErrorsText);
    addTransmitTests(monitor, CanTxTest::MonitorFirst, CanTxTest::MonitorSecond);
    addWindow(monitor, std::string("Прм 1FE"_cp),
              [](Key key) { return canRxStatusText(canTestAdapterCounter(), key); });
    CUIMenu& tests = addMenu(monitor, "CanOpen Tst");
    setCanOpenTestMenu(&tests);
    addSwitch(tests, "CanOpen", toggleTestCanopenNode);
    addSdoSwitch(tests, "CSDO Exp U", Csdo6);
    addSdoSwitch(tests, "CSDO Seg U", Csdo7);
    addSdoSwitch(tests, "CSDO Blk U", Csdo8);
    addSdoSwitch(tests, "CSDO Exp D", Csdo9);
    addSdoSwitch(tests, "CSDO Seg D", Csdo10);
    addSdoSwitch(tests, "CSDO Blk D", Csdo11);
    addSdoStatus(tests, "CSDO U", "CSDO D", SdoTestSpec::Place::A, SdoTestSpec::Place::B);
    // A tree built anew after the test driver came shows its menu again.
    if (canopen::ICanopen* node = testCanopenNode()) createCanOpenMenu(tests, std::string("ДИАГНОСТИКА CAN"_cp), *node);
}

void buildSdoTests(CUIScreen& root) {
    using enum SdoTest;
    CUIMenu& canopen1 = addMenu(root, "CanOpen 1");
    addSdoSwitch(canopen1, std::string("CSDO БР1 S/N"_cp), Csdo1);
    addSdoSwitch(canopen1, std::string("CSDO БР1 SW ver"_cp), Csdo2);
    addSdoSwitch(canopen1, std::string("CSDO БР1 TestPswd"_cp), Csdo3);
    addSdoSwitch(canopen1, std::string("CSDO БАВ24 S/N"_cp), Csdo4);
    addSdoSwitch(canopen1, std::string("CSDO БАВ24 SW ver"_cp), Csdo5);
    addSdoStatus(canopen1, "CSDO U", "CSDO D", SdoTestSpec::Place::A, SdoTestSpec::Place::B);

    CUIMenu& bi7 = addMenu(root, "SDO Test Bi7");
    CUIMenu& expedited = addMenu(bi7, "Expited");
    addSdoSwitch(expedited, "Upl 0x1009.0", ExpUploadBi7);
    addSdoSwitch(expedited, "Dow 0x1009.0", ExpDownloadBi7);
    CUIMenu& segment = addMenu(bi7, "Seqment");
    addSdoSwitch(segment, "Upl 0x1009.0", SeqUploadBi7);
    addSdoSwitch(segment, "Down 0x1009.0", SeqDownloadBi7);
    CUIMenu& block = addMenu(bi7, "Block");
    addSdoSwitch(block, std::string("Upl 0х2002.0"_cp), BlockUploadBi7);
    addSdoSwitch(block, std::string("Dow 0х2002.0"_cp), BlockDownloadBi7);
    addSdoStatus(block, std::string("Диагност. Upload"_cp), std::string("Диагност.Download"_cp), SdoTestSpec::Place::C,
                 SdoTestSpec::Place::D);
}

}  // namespace

void CCanDiagMenu(CUIScreen& parent) {
    CUIMenu& root = addMenu(parent, "CAN");
    buildCan1(root);
    buildCan2(root);
    buildMonitor(root);
    buildSdoTests(root);
}

void addCanTestMenu(CUIScreen& parent) {
    CCanDiagMenu(parent);
}

CCanBitRateMenu::CCanBitRateMenu(std::string_view title) : CUIMenu(title, 0, kMask) {}

std::string CCanBitRateMenu::getTitle() {
    return storedTitle() + ":" + canBitRateText(canBitRateCode());
}

void CCanBitRateMenu::open() {
    deleteChildren();
    for (int code = 0; code < kBitRates; ++code)
        addChild(std::make_unique<CUIScreen>(canBitRateText(code), static_cast<std::uint16_t>(code), kMask));
    setChild(getParent(), false);
}

void CCanBitRateMenu::accept() {
    const CUIScreen* selected = getSelected();
    if (selected == nullptr) return;
    setCanBitRateCode(selected->getId());
    messageBox(std::string("Хорошо"_cp), std::string("параметры изменены"_cp), kPopupLife, 0, 0, 0);
}

}  // namespace ui
