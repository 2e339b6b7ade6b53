#pragma once
/// What every synchronisation unit does the same way: it joins the communicator as a sender or a receiver, and the
/// connection's list of objects reset at the work mode when it keeps state between messages; and it reads the
/// protocol version agreed with the partner. Called at the start of distributed traction or virtual coupling, before
/// the links run.
#include "rt/commands/command_channel.h"
#include "rt/connection/connection.h"

namespace links {

/// The first version with synchronisation requests, sequences of the route, time and train, and status texts.
inline constexpr int kFirstSyncVersion = rt::CRTConnection::kFirstCountedVersion;

inline int protocolVersion() {
    return rt::CRTConnection::instance().protocolVersion();
}

inline void registerSender(rt::CRTCommandChannel& communicator, rt::CRTMsgSource& sender,
                           rt::CRTSyncObject* state = nullptr) {
    communicator.addSender(&sender);
    if (state != nullptr) rt::CRTConnection::instance().addSyncObject(state);
}

inline void registerReceiver(rt::CRTCommandChannel& communicator, rt::CRTMsgReceiver& receiver,
                             rt::CRTSyncObject* state = nullptr) {
    communicator.addReceiver(&receiver);
    if (state != nullptr) rt::CRTConnection::instance().addSyncObject(state);
}

}  // namespace links
