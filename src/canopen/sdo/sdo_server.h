#pragma once
/// The SDO server of a node: answers the requests of other nodes by reading and writing the node's own dictionary,
/// expedited, segmented and by block, one request at a time. Its endpoint "SSDO" is registered from construction, so
/// requests that come before the start wait in its queue.
///
/// Threads: its own loop process serves; the receive thread fills the endpoint's queue; the dictionary's values lock
/// themselves. The owner starts and stops it.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "canopen/sdo/sdo_block.h"
#include "kernel/process/process.h"

namespace canopen {

class CCanoSdoServer final : public LoopProcess {
public:
    static constexpr std::uint32_t kStackSize = 8192;
    static constexpr std::size_t kValueBufferSize = 1024;           // bytes: the largest value an upload takes
    static constexpr std::uint32_t kMaxDownloadSize = 1024 * 1024;  // bytes: the largest value a download takes
    static constexpr double kStopWait = 5.0;                        // s for a transfer to end before the thread goes
    static constexpr double kStopLook = 0.01;                       // s between two looks at a stopping thread

    /// Registers the endpoint; does not start.
    CCanoSdoServer(CCanoSdo& sdo, std::uint32_t node, CanId txCobId, CanId rxCobId);
    /// Ends a thread that still runs.
    ~CCanoSdoServer() override;

    void startTask() override;
    /// Asks the process to stop and ends its thread: at once while it waits for a request, else after its transfer,
    /// at most `kStopWait` later.
    void stopServing();

protected:
    void code() override;

private:
    /// Each handler returns true when the request is finished, false when the request frame holds a new request.
    bool _dispatch();
    bool _serve();
    /// Checks and reads the addressed object into the value buffer. @return false when an abort refused it
    bool _readValue();
    bool _upload();
    bool _uploadResponse();
    bool _blockUpload();
    bool _download();
    bool _blockDownload();
    /// After a block download that ended within a sub-block: drops every frame its client sends, whatever its number,
    /// for no segment may be served as a request and neither its first byte nor its number tells one from a request,
    /// until the client shows that it has stopped: its abort, `sdo::kEndedTransferQuiet` without a frame, its request
    /// asked again (the frame dropped last once more, `sdo::kRepeatWindow` or later after it first came), or a frame
    /// that cannot be a segment of the sub-block however numbered. The last two are served.
    bool _dropEndedSegments();

    /// Waits for a frame into the request frame with nothing held, so that a stop may end the thread meanwhile; a
    /// frame on the server's own answer identifier is logged.
    canopen_errors _receiveIdle(double limit);
    /// A frame already waiting is the next request: it goes into the request frame. @return Done, StrayRequest or
    /// another failure of the receive
    canopen_errors _checkStray();
    /// Sends an answer after the stray check. @return nothing when it went out, else whether the request is done
    std::optional<bool> _answer(const sdo::Bytes& bytes);
    /// The client's next frame within the transfer; a timeout is answered with an abort.
    bool _awaitClient();
    /// The client's next segment of a segmented transfer, "Upload" or "Download": of this kind, with this toggle bit.
    /// @return nothing when it came; else whether the request is done (false: the frame is a new request)
    std::optional<bool> _awaitSegment(sdo::ClientCommand kind, std::uint32_t toggle, std::string_view transfer);
    /// Logs an abort from the client.
    void _clientAborted();
    /// The abort that answers a dictionary check's refusal.
    static SdoAbort _abortFor(canopen_errors error);
    /// Checks a remote write. @return the abort that refuses it, or nothing
    std::optional<SdoAbort> _checkWrite(std::uint32_t size);
    /// Writes a downloaded value. @return the abort to answer when the dictionary refuses it
    std::optional<SdoAbort> _store(std::span<const std::uint8_t> data);

    CCanoSdo& _sdo;
    CSdoBlock _endpoint;
    CanObj _request;
    std::array<std::uint8_t, kValueBufferSize> _value{};
    std::int32_t _valueSize = -1;
    std::atomic<bool> _idle{false};  ///< waiting for a request: nothing is lost when the thread ends now
};

}  // namespace canopen
