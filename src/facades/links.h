#pragma once
/// What the lower subsystems and distributed traction ask of the units that keep parameters in step with the
/// partner: mark a parameter as changed so that it is sent at the next opportunity, ask the partner for every
/// parameter again, and read the route comparison. Each takes the lock of the manager or unit it calls; any thread
/// may call. Without the units nothing is sent and no partner route is known.
#include <string>
#include <string_view>

#include "facades/rt.h"

namespace links {

/// Marks the synchronised coordinate (parameter 152) as changed.
void markCoordChanged();
/// Marks the synchronised maximum speed limit (parameter 208) as changed.
void markMaxVlimChanged();
/// Marks the synchronised time (parameter 168) as changed.
void markTimeChanged();
/// Marks the current and traction set-points (parameter 225) as changed.
void markSetpointsChanged();
/// The electric-brake current set-point as a current: not carried by the protocol; only logged.
void syncIUstElBrAsI();
/// The modem command that puts the CQPSK link into its mode, and the reply it expects (settings "CqpskModeCmd" and
/// "CqpskModeRsp", kept in the link).
void setCqpskMode(std::string_view command, std::string_view reply);
std::string cqpskModeCommand();
std::string cqpskModeReply();
/// "Прд.данных РТ": the radio link's data operation with three zero arguments; nothing without a radio link.
void sendRadioLinkData();
/// Marks the own route identity as changed (after a route was built, with distributed traction or virtual coupling on).
void markRouteChanged();
/// Resets the stored value of the SAUT database-zero synchronisation to 0 (a new route was built).
void resetSautDbZero();
/// On a slave, the synchronised-coordinate receiver's step after a route change.
void onRouteChangedCoordRcv();
/// Marks every registered parameter that can be requested as requested from the partner, and recomputes whether a
/// request is pending.
void requestAllParams();
/// The route comparison with the partner.
rt::RtRouteStatus routeStatus();
/// The route-load unit's text while it compares or synchronises the route database ("СРАВН.МАРШР.", "СИНХ.БАЗЫ");
/// empty otherwise.
std::string routeLoadText();
/// The parameter synchronisation's state text; empty while nothing is pending.
std::string syncStateText();
/// The service switch "Синх 0 базы": the route synchronisation works with any protocol version of the partner, not
/// only with its own. Off at start.
bool isSyncDbZeroAnyProtocol();
void setSyncDbZeroAnyProtocol(bool on);

}  // namespace links
