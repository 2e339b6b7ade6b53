#pragma once
/// Which tail unit exists: the type chosen (none, the SUTP unit on its radio modem, the simulator of a test stand) and
/// the unit's address, radio channel and braking switch, kept in section "BHV" of the main settings. The start-up
/// creates the device of the stored type; the menus, the wizard and the dialogs switch it. The configuration runs on
/// the system process's thread or the user interface's; the type and the restore flag are atomic.
///
/// The configuration's own operations are the driver layer's tail-unit functions of `facades/drivers.h`
/// (`startByType`, `switchOff`, `restoreLastType`, `startConfigured`, `saveConfig`).
namespace driver::bhv {

/// The tail-unit types, with their stored values.
enum BhvType : int {
    NoUnit = 0,
    SutpUnit = 1,
    Simulator = 7,
};

/// The type configured ("LastType"); 0 at start.
int bhvType();
void setBhvType(int type);

/// Starts the device from section "BHV": its type and address (an address of -1 starts none), then its channel and
/// the braking switch.
void startFromSettings();
/// Creates and starts the simulator and makes it current; it keeps no address until one is posted.
void startBhvEmulator();
/// Creates the SUTP unit with its radio modem and makes it current; a modem that cannot be opened leaves no device.
void startSutpBhv();

}  // namespace driver::bhv
