#pragma once
/// The next message that a link is to send: in the connection's work mode the current communicator's message for
/// the link's channel, in the syncro mode the connection's syncro message. Called from the link's task.
#include "facades/links.h"
#include "links/transports/link_message.h"

namespace rt {

/// Fills `out` (the link's frame start and message kind, at most `maxData` bytes of `params`, the syncro flag) and
/// returns true; a message without data is still one. A source slower than 0.1 s is logged.
bool retrieveMsgToSend(CRTLink& link, CRTMessage& out);

}  // namespace rt
