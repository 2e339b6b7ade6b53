#pragma once
/// What every synchronisation unit does the same way: it joins the communicator as a sender or a receiver, and the
/// connection's list of objects reset at the work mode when it keeps state between messages; and it reads the
/// protocol version agreed with the partner. Called at the start of distributed traction or virtual coupling, before
/// the links run.
#include <vector>

#include "rt/commands/command_channel.h"
#include "rt/connection/connection.h"
#include "rt/messages/command_sequence.h"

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

/// The place of a command in a sequence of two: `first` opens it, `second` ends it; -1 for any other code.
int pairPosition(const rt::CmdId& id, rt::Cmd first, rt::Cmd second, bool& last);

/// The sender of a managed parameter that takes a sequence of commands: a sequence goes out from protocol 8 while
/// the parameter is pending, starts again when the value changes meanwhile, and its last acknowledgement
/// synchronises the parameter.
class CManagedSequenceSource : public rt::CRTCommandSequenceSource {
protected:
    CManagedSequenceSource(int paramId, int sendPriority, int waitPriority)
        : _paramId(paramId), _priority(sendPriority), _waitPriority(waitPriority) {}

    /// The commands of the present value.
    virtual std::vector<rt::CmdId> commands() = 0;

    bool buildSequence(std::vector<rt::CmdId>& sequence) final;
    int checkCurrentCommandSeq() final;
    void onSequenceAcked() final;

private:
    const int _paramId;
    const int _priority;
    const int _waitPriority;
};

}  // namespace links
