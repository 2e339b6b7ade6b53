#pragma once
/// The CAN test adapter of the CAN menu: a third adapter, opened on demand from "driver.ini" ("adapter_mon", channel
/// index 1) with the bit rate chosen in "Скорость", together with the receive counter that counts the test frames
/// on it. Once open it stays open until the program ends. Also the state every CAN test shares: the lock that the
/// switches and the shut-down take, and the shut-down itself.
///
/// The switches, texts and the bit-rate choice run in the user-interface task; the adapter's receive thread delivers
/// to the counter, the transmit tests send from their own threads.
#include <cstdint>
#include <string>

#include "canopen/can/ican.h"
#include "kernel/sync/critical_section.h"
#include "ui/canbus/can_rx_test.h"
#include "ui/core/keys.h"

namespace ui {

/// The adapter, or null before "Монитор" opened it.
canopen::ICan* canTestAdapter();
/// The place of the test adapter's receive counter (filled when the adapter opens).
CanRxSlot& canTestAdapterCounter();

/// Switch function of "Монитор": with `request` the adapter is made, its counter registered and the adapter opened;
/// asked again, the popup "Не реализовано" / "Юзай ресет" says that only a restart closes it. An adapter type that
/// the CAN layer does not know shows "Ошибка" and stores nothing. @return the adapter exists
bool toggleCanTestAdapter(bool request);

/// The bit-rate code (0..9) that the test adapter takes when it opens; 3 (250 kbit/s) at start, never saved.
std::int32_t canBitRateCode();
void setCanBitRateCode(std::int32_t code);
/// "1000" ... "10" kbit/s for the codes 0..9, "???" for any other.
std::string canBitRateText(std::int32_t code);

/// "Трафик" and "Ошибки": the adapter's counters or connection state, then the reset hint; key 5 clears the
/// counters first. "ВЫКЛЮЧЕН" without the adapter.
std::string canTestAdapterTrafficText(Key key);
std::string canTestAdapterErrorsText(Key key);

/// The lock of every CAN test switch and of the shut-down.
os::CCriticalSection& canTestLock();
/// After `stopCanTests` the switches start nothing.
bool canTestsClosed();
/// At shut-down, before the driver layer stops its adapters: stops and joins every CAN and SDO test, removes the
/// receive counters and stops the test adapter and the test CANopen driver.
void stopCanTests();

}  // namespace ui
