/*
 * Matches received commands to the two places of a pair, and ties an outgoing command sequence to
 * its parameter's flags in the send manager.
 */
#include "links/sync/sync_unit.h"

#include "links/sync/sync_managers.h"

namespace links {

int pairPosition(const rt::CmdId& id, rt::Cmd first, rt::Cmd second, bool& last) {
    if (id.code() == static_cast<std::uint8_t>(first)) return 0;
    if (id.code() != static_cast<std::uint8_t>(second)) return -1;
    last = true;
    return 1;
}

bool CManagedSequenceSource::buildSequence(std::vector<rt::CmdId>& sequence) {
    if (protocolVersion() < kFirstSyncVersion || !CSyncSendMgr::instance().isChanged(_paramId)) return false;
    // Set before commands() is called: a change in between clears `sending`, and
    // checkCurrentCommandSeq then reports the sequence as obsolete.
    CSyncSendMgr::instance().setSending(_paramId);
    sequence = commands();
    priority = _priority;
    holdPriority = _waitPriority;
    return true;
}

// A change meanwhile cleared `sending`: the sequence starts again with the new value.
int CManagedSequenceSource::checkCurrentCommandSeq() {
    return CSyncSendMgr::instance().isSending(_paramId) ? StillValid : Obsolete;
}

void CManagedSequenceSource::onSequenceAcked() {
    CSyncSendMgr::instance().setSynchronized(_paramId);
}

}  // namespace links
