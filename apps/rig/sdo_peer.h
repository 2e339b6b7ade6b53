#pragma once
/// SDO peers of the system on the test gateway's bus: a server on a simulated node, which the system's client talks
/// to, and a client that a test drives against the system's server. Both pack and read their frames on their own,
/// not with the system's code, so that a fault there cannot cancel out.
///
/// Threads: the server answers on the gateway's thread, inside `onFrame`; the client's transfers run in the test's
/// thread and take the answers that the gateway's thread queues. `_lock` guards each peer's state.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/sync/bounded_queue.h"
#include "platform/sync.h"
#include "rig/can_gateway.h"

namespace rig {

using Bytes = std::vector<std::uint8_t>;

/// The CRC of block transfers, the rig's own: polynomial 0x1021 from 0, bit by bit.
std::uint16_t sdoCrc(const Bytes& data);

/// The abort code in bytes 4 to 7 of a frame.
std::uint32_t abortCode(const BusFrame& frame);
/// Bytes of a given size that differ from their neighbours, for values to send and compare.
Bytes pattern(std::size_t size);

/// A frame of 8 bytes: the given ones, the rest 0.
BusFrame sdoFrame(std::uint32_t id, std::initializer_list<std::uint8_t> bytes);

/// An SDO server: requests on 0x600 + node, answers on 0x580 + node. Objects are byte strings by address.
class SdoServerNode final : public SimulatedNode {
public:
    struct Heard {
        double time;  ///< program seconds of arrival
        BusFrame frame;
    };
    /// Takes a request before the server does: frames to answer with instead (none for silence), or nothing to leave
    /// the request to the server.
    using Script = std::function<std::optional<std::vector<BusFrame>>(const BusFrame& request)>;
    /// Puts an answer on the bus in the server's place, as the unit that holds it does (a late unit sends it later).
    using Sender = std::function<void(const BusFrame& answer)>;

    explicit SdoServerNode(std::uint8_t node) : _node(node) {}

    void set(std::uint16_t index, std::uint8_t subIndex, Bytes value);
    Bytes value(std::uint16_t index, std::uint8_t subIndex) const;
    void script(Script script);
    /// Where the answers go; without one, on the bus at once.
    void setSender(Sender sender);
    /// The block size announced to block downloads.
    void setBlockSize(std::uint8_t size);
    /// Every frame on its request identifier, in order.
    std::vector<Heard> heard() const;

    std::uint32_t requestId() const { return 0x600u + _node; }
    std::uint32_t answerId() const { return 0x580u + _node; }

    void onFrame(const BusFrame& frame, CanGateway& bus) override;

private:
    enum class Mode {
        Idle,
        UploadSegments,
        DownloadSegments,
        BlockDownload,
        BlockDownloadEnd,
        BlockUploadStart,
        BlockUploadAck,
        BlockUploadEnd
    };

    /// Answers one request; the frames to send.
    std::vector<BusFrame> _serve(const BusFrame& request);
    std::vector<BusFrame> _abort(std::uint32_t code);
    std::vector<BusFrame> _subBlock();
    BusFrame _answer(std::initializer_list<std::uint8_t> bytes) const { return sdoFrame(answerId(), bytes); }

    std::uint8_t _node;
    mutable platform::Mutex _lock{"SdoServerNode"};
    std::map<std::pair<std::uint16_t, std::uint8_t>, Bytes> _objects;
    Script _script;
    Sender _sender;
    std::uint8_t _blockSize = 127;
    std::vector<Heard> _heard;
    Mode _mode = Mode::Idle;
    std::uint16_t _index = 0;
    std::uint8_t _subIndex = 0;
    Bytes _data;                ///< the value going out, or coming in
    std::size_t _position = 0;  ///< bytes done
    std::uint32_t _size = 0;    ///< announced size of a download
    std::uint8_t _toggle = 0;
    std::uint8_t _sequence = 0;     ///< last block segment taken
    std::uint8_t _clientBlock = 0;  ///< block size of a block upload
    bool _blockFinal = false;       ///< the final segment of a block download came
};

/// How a block download of the rig's client goes on its way: how a sub-block is repeated after a partial
/// acknowledgement, and what becomes of each segment.
struct BlockDownloadWay {
    enum class Numbering {
        Kept,       ///< the rest of the sub-block again with the numbers it had, as the locomotive's equipment does
        Restarted,  ///< a new sub-block from the first unacknowledged byte, numbered from 1, as the standard has it
    };
    Numbering numbering = Numbering::Kept;
    /// Called before each segment goes out, with the round (0 the sub-block's first sending, then each repeat) and the
    /// segment's number; false: the segment is lost on the way
    std::function<bool(int round, std::size_t seq)> onSegment;
};

/// An SDO client: requests on 0x600 + server, answers on 0x580 + server.
class SdoClient final : public SimulatedNode {
public:
    struct Result {
        bool answered = true;     ///< false: the server fell silent
        std::uint32_t abort = 0;  ///< the abort code the server answered with, or 0
        Bytes data;               ///< what an upload brought
        bool ok() const { return answered && abort == 0; }
    };

    static constexpr double kAnswerWait = 1.0;  // s

    SdoClient(CanGateway& bus, std::uint8_t server);
    ~SdoClient() override;

    /// Expedited or segmented, as the server answers.
    Result upload(std::uint16_t index, std::uint8_t subIndex);
    /// Expedited up to 4 bytes, else segmented.
    Result download(std::uint16_t index, std::uint8_t subIndex, const Bytes& data);
    Result blockUpload(std::uint16_t index, std::uint8_t subIndex, std::uint8_t blockSize = 127);
    Result blockDownload(std::uint16_t index, std::uint8_t subIndex, const Bytes& data,
                         const BlockDownloadWay& way = {});

    /// One request as it stands, and the next answer.
    void send(std::initializer_list<std::uint8_t> bytes);
    void sendFrame(const BusFrame& frame);
    std::optional<BusFrame> next(double seconds = kAnswerWait);

    void onFrame(const BusFrame& frame, CanGateway& bus) override;

private:
    /// The next answer, or a failed result: silence, or an abort.
    std::optional<BusFrame> _expect(Result& result);

    CanGateway& _bus;
    std::uint8_t _server;
    CBoundedQueue<BusFrame> _answers{4096};
};

}  // namespace rig
