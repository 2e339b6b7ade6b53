#pragma once
/// The transfer endpoint of the SDO layer: a receiver registered with the node's SDO service, with its own queue of
/// frames (`CSdoCobHandler`), and on it the operations every transfer uses (`CSdoCommon`): publish a frame with
/// retries, take the next frame within a deadline, drop stray frames, publish and decode aborts.
///
/// Threads: the receive thread puts frames into the queue (`offer`); everything else is used by one thread at a time,
/// the client caller or the server process. The queue has its own lock.
#include <cstdint>
#include <string>

#include "canopen/can/can_types.h"
#include "canopen/errors.h"
#include "canopen/sdo/sdo_abort_code.h"
#include "canopen/sdo/sdo_protocol.h"
#include "kernel/sync/bounded_queue.h"

namespace canopen {

class CCanoSdo;

class CSdoCobHandler {
public:
    static constexpr std::uint32_t kQueueCapacity = 16;  // frames
    static constexpr double kQueueWait = 0.01;           // s the receive thread waits for room

    /// Registers with the service.
    CSdoCobHandler(CCanoSdo& owner, CanId txCobId, CanId rxCobId);
    /// Unregisters; once it has returned, no frame reaches the handler.
    virtual ~CSdoCobHandler();
    CSdoCobHandler(const CSdoCobHandler&) = delete;
    CSdoCobHandler& operator=(const CSdoCobHandler&) = delete;

    /// Whether the handler takes frames with this identifier: its receive or its transmit COB-ID.
    bool matches(CanId id) const { return id == _rxCobId || id == _txCobId; }
    /// Queues a copy, waiting a little for room. @return false when the queue stayed full (the frame is lost)
    bool offer(const CanObj& frame) { return _queue.putFor(frame, kQueueWait); }
    void clearQueue() { _queue.clear(); }

protected:
    CCanoSdo& _owner;
    CanId _txCobId;
    CanId _rxCobId;
    CBoundedQueue<CanObj> _queue{kQueueCapacity};
};

class CSdoCommon : public CSdoCobHandler {
public:
    static constexpr int kSendTries = 3;
    static constexpr double kSendRetryPause = 0.5;  // s

    /// @param name  "CSDOu", "CSDOd" or "SSDO", at the start of log lines
    /// @param node  the server's node for a client endpoint, the own node for the server's
    CSdoCommon(CCanoSdo& owner, std::string name, std::uint32_t node, CanId txCobId, CanId rxCobId);

    /// Sends the bytes on the transmit COB-ID: 3 tries, 0.5 s apart. @return Done or CannotSend
    canopen_errors publish(const sdo::Bytes& bytes);
    /// The next frame, waiting until `limit` seconds after the last `touch`; a waiting frame is taken also once that
    /// has passed. @return Done, Timeout, or ChannelCollision for a frame with the own transmit COB-ID
    canopen_errors receive(CanObj& frame, double limit);
    /// Deadlines count from now.
    void touch();
    /// A frame that is already waiting is stray: logged, ProtocolError. @return Done when none waits
    canopen_errors checkStray();
    /// Drops every waiting frame. @return Done, or ChannelCollision
    canopen_errors flushStray();
    /// Logs and publishes an abort for the current object address; a failure to send is not reported.
    void publishAbort(const SdoAbortCode& abort);
    void publishAbort(SdoAbort abort) { publishAbort(SdoAbortCode(abort)); }
    /// Decodes and logs an abort received from the peer. @return its result: RemoteError, RemoteProtocolError or
    /// RemoteAccessDenied
    canopen_errors receivedAbort(const CanObj& frame);

    void setAddress(std::uint32_t index, std::uint32_t subIndex) {
        _index = static_cast<std::int32_t>(index);
        _subIndex = static_cast<std::int32_t>(subIndex);
    }
    std::int32_t index() const { return _index; }
    std::int32_t subIndex() const { return _subIndex; }
    std::uint32_t nodeId() const { return _node; }
    /// "1018h 04h"
    std::string addressText() const { return sdo::addressText(_index, _subIndex); }

protected:
    /// Waits for the server's answer to an initiate request: a frame that `accepted` takes for this object, or an
    /// abort; other frames are logged and passed over. The limit is 0.3 s plus the caller's time limit.
    /// @return Done, Timeout, ChannelCollision, or a received abort's result
    canopen_errors awaitInitiateAnswer(CanObj& answer, bool (*accepted)(std::uint8_t command));
    /// Publishes one segment request of a normal transfer and takes the server's answer within 0.3 s: it must carry
    /// the `expected` specifier and the toggle bit, else the transfer is aborted. A timeout here is ProtocolError.
    /// @param confirmText  the trace line of an accepted answer
    canopen_errors exchangeSegment(const sdo::Bytes& request, CanObj& answer, sdo::ServerCommand expected,
                                   std::uint32_t toggle, const char* confirmText);

    std::string _name;
    std::uint32_t _node;
    double _lastActivity;
    std::int32_t _index = 0;
    std::int32_t _subIndex = 0;
    double _timeout = 0.0;  ///< the caller's time limit of a client transfer, s
};

}  // namespace canopen
