/*
 * Answers SDO requests on one channel: a thread waits for a frame, picks a handler by its command
 * specifier and reads or writes the object dictionary. The newest frame is in _request and the
 * object address in the endpoint, where the helpers find them. A handler returns true when its
 * request is finished and false when _request already holds the next one, which is then served
 * without another wait. Helpers that return an optional leave it empty to go on; a value in it is
 * what the handler must return.
 */
#include "canopen/sdo/sdo_server.h"

#include <algorithm>
#include <cstring>

#include "canopen/sdo/cano_sdo.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

namespace canopen {

namespace {

using sdo::ClientCommand;

logs::CLogStream& cosdo() {
    return logs::get(logs::Cosdo);
}

}  // namespace

CCanoSdoServer::CCanoSdoServer(CCanoSdo& sdo, std::uint32_t node, CanId txCobId, CanId rxCobId)
    : LoopProcess(sdo.stack().priority(), sdo.stack().name() + ":sdo", kStackSize, 0),
      _sdo(sdo),
      _endpoint(sdo, "SSDO", node, txCobId, rxCobId) {}

CCanoSdoServer::~CCanoSdoServer() {
    // Before the endpoint that the thread uses goes.
    if (isRunning()) terminate();
}

void CCanoSdoServer::startTask() {
    // A stop that ended the thread by cancellation leaves its request set.
    _resetStopRequest();
    LoopProcess::startTask();
}

// The thread ends in one of three ways: by itself while this waits, terminated at once when it is
// found waiting for a request, or terminated after kStopWait although still busy.
void CCanoSdoServer::stopServing() {
    stop();
    if (!isRunning()) return;
    // Waiting for a request, the thread holds nothing; inside a transfer it gets the time to finish it. Between two
    // requests it may not have seen the stop yet and go on to wait for the next one, which nothing ends early: look
    // again until it has ended or waits.
    const double end = os::time() + kStopWait;
    while (!_idle.load()) {
        // The join is also the pause between two looks at _idle; true means that the thread has
        // ended and nothing is left to terminate.
        if (join(kStopLook)) return;
        if (os::time() >= end) break;
    }
    terminate();
}

// One pass serves one request and any request that interrupts it. If none comes within 5 s, the
// pass ends and sends nothing.
void CCanoSdoServer::code() {
    _endpoint.touch();
    if (_receiveIdle(sdo::kServerRequestTimeout) != canopen_errors::Done) return;
    // False means that a new request has replaced the old one in _request. It is dispatched
    // directly, since another receive would overwrite it.
    while (!_dispatch()) {
    }
}

bool CCanoSdoServer::_dispatch() {
    try {
        return _serve();
    } catch (...) {
        // Must come first: where cancelling a thread unwinds it as an exception, catch (...)
        // catches that too, and it has to travel on to end the thread instead of being answered as
        // an error.
        platform::rethrowIfCancelled();
        const std::string text = kernel::currentExceptionText("");
        if (text.empty())
            cosdo() << logs::Warn << "Exception in SDO server" << std::endl;
        else
            cosdo() << logs::Warn << "Exception in SDO server: " << text << std::endl;
        _endpoint.publishAbort(SdoAbort::GeneralError);
        return true;
    }
}

bool CCanoSdoServer::_serve() {
    const std::uint8_t command = _request.candata.data[0];
    // The specifier is bits 5 to 7 of the command: 0x2B gives 1, a download, and 0x40 gives 2, an
    // upload.
    switch (static_cast<ClientCommand>(sdo::specifier(command))) {
        case ClientCommand::InitiateDownload:
            return _download();
        case ClientCommand::InitiateUpload:
            return _upload();
        case ClientCommand::BlockUpload:
            return _blockUpload();
        case ClientCommand::BlockDownload:
            return _blockDownload();
        case ClientCommand::Abort:
            cosdo() << logs::Info << "SDO Abort without transfer: " << sdo::FrameText{_request} << std::endl;
            return true;
        // Segment commands end here too: they mean something only inside a transfer, where
        // _awaitSegment takes them.
        default:
            cosdo() << logs::Info << "Unknown SDO indication: " << sdo::FrameText{_request} << std::endl;
            _endpoint.publishAbort(SdoAbort::UnknownCommand);
            return true;
    }
}

// Raises _idle for the length of the wait, which tells stopServing that the thread can be ended
// without cutting a transfer short. Waits inside a transfer call the endpoint directly instead.
canopen_errors CCanoSdoServer::_receiveIdle(double limit) {
    _idle.store(true);
    const canopen_errors result = _endpoint.receive(_request, limit);
    _idle.store(false);
    if (result == canopen_errors::ChannelCollision)
        cosdo() << logs::Warn << "Other transmission on SSDO TX " << sdo::FrameText{_request} << std::endl;
    return result;
}

// Looks, without waiting, for a frame that came before the server has answered. A time-out is
// therefore the good case and becomes Done; a frame that is found stays in _request and is
// reported as StrayRequest.
canopen_errors CCanoSdoServer::_checkStray() {
    const canopen_errors result = _endpoint.receive(_request, 0.0);
    if (result == canopen_errors::Timeout) return canopen_errors::Done;
    if (result != canopen_errors::Done) return result;
    cosdo() << logs::Info << "Non requested SSDO RX " << sdo::FrameText{_request} << std::endl;
    return canopen_errors::StrayRequest;
}

// Sends one answer unless the client has already sent something else; then the answer is dropped
// and false hands that frame to the dispatcher. A collision or a failed send gives true and ends
// the request. Empty means sent.
std::optional<bool> CCanoSdoServer::_answer(const sdo::Bytes& bytes) {
    if (const canopen_errors stray = _checkStray(); stray != canopen_errors::Done)
        return stray != canopen_errors::StrayRequest;
    if (_endpoint.publish(bytes) != canopen_errors::Done) {
        _endpoint.publishAbort(SdoAbort::HardwareError);
        return true;
    }
    _endpoint.touch();
    return std::nullopt;
}

// Waits up to 5 s for the next frame of a running transfer. On failure the abort has already been
// sent, so a caller only has to return; a collision is logged and then ends like a time-out.
bool CCanoSdoServer::_awaitClient() {
    const canopen_errors result = _endpoint.receive(_request, sdo::kServerRequestTimeout);
    if (result == canopen_errors::Done) return true;
    if (result == canopen_errors::ChannelCollision)
        cosdo() << logs::Warn << "Other transmission on SSDO TX " << sdo::FrameText{_request} << std::endl;
    cosdo() << logs::Info << "SSDO Timeout " << _endpoint.nodeId() << " " << _endpoint.addressText() << std::endl;
    _endpoint.publishAbort(SdoAbort::Timeout);
    return false;
}

// Empty means that _request holds the expected segment with the expected toggle. A frame of
// another kind gives false, so a client that drops its transfer and starts a new one is served at
// once; an abort, a time-out or a wrong toggle gives true.
std::optional<bool> CCanoSdoServer::_awaitSegment(ClientCommand kind, std::uint32_t toggle, std::string_view transfer) {
    if (!_awaitClient()) return true;
    const std::uint8_t command = _request.candata.data[0];
    if (!sdo::is(command, kind)) {
        if (sdo::is(command, ClientCommand::Abort)) {
            _clientAborted();
            return true;
        }
        cosdo() << logs::Info << "Unknown SDO indication: " << sdo::FrameText{_request} << std::endl;
        return false;
    }
    cosdo() << logs::Trace << transfer << " SDO Segment Indication " << _endpoint.addressText() << std::endl;
    // Bit 4 is the toggle: 0x60 carries 0 and 0x70 carries 1. The callers start at 0 and flip it
    // after each answered segment, so a segment received twice shows here.
    if (((command >> 4) & 0x01u) != toggle) {
        cosdo() << logs::Info << "SDO toggle bit not alternated " << _endpoint.nodeId() << " "
                << _endpoint.addressText() << std::endl;
        _endpoint.publishAbort(SdoAbort::ToggleNotAlternated);
        return true;
    }
    return std::nullopt;
}

// An abort gets no answer; it is logged and the caller ends the request.
void CCanoSdoServer::_clientAborted() {
    const SdoAbortCode abort = SdoAbortCode::decode(_request.candata.data);
    cosdo() << logs::Info << "Server received SDO Abort " << _endpoint.nodeId() << " in SDO query "
            << _endpoint.addressText() << ": " << abort << std::endl;
}

SdoAbort CCanoSdoServer::_abortFor(canopen_errors error) {
    // The qualified name is needed: inside the class, code alone names the thread's function.
    switch (canopen::code(error)) {
        case 1:
            return SdoAbort::NoObject;
        case 2:
            return SdoAbort::NoSubindex;
        case 3:
            return SdoAbort::LengthMismatch;
        case 4:
            return SdoAbort::ReadOnly;
        case 5:
            return SdoAbort::WriteOnly;
        default:
            return SdoAbort::GeneralError;
    }
}

// --- uploads ---

bool CCanoSdoServer::_readValue() {
    const std::int32_t index = _endpoint.index();
    const std::int32_t subIndex = _endpoint.subIndex();
    CObjectDictionary& dictionary = _sdo.stack().dictionary();
    canopen_errors error = canopen_errors::Done;
    // The reason for a refusal comes back in error, so the client gets the matching abort before
    // anything is read.
    if (!dictionary.checkRead(index, subIndex, error, dict::DataType::Any, ODSource::Stack)) {
        _endpoint.publishAbort(_abortFor(error));
        return false;
    }
    // -1 marks the size as not set. If the read leaves it so, or reports more than the buffer
    // holds, the throw below ends the request in _dispatch with a general abort.
    _valueSize = -1;
    dictionary.read(index, subIndex, _value.data(), static_cast<std::int32_t>(_value.size()), &_valueSize,
                    dict::DataType::Any, ODSource::SdoServer);
    if (_valueSize < 0 || _valueSize > static_cast<std::int32_t>(_value.size()))
        throw kernel::Error("Internal dict error");
    return true;
}

bool CCanoSdoServer::_upload() {
    // Set first, because _readValue and _uploadResponse take the address from the endpoint, not
    // from the frame.
    _endpoint.setAddress(sdo::indexOf(_request), sdo::subIndexOf(_request));
    cosdo() << logs::Trace << "Initiate SDO Upload Indication " << _endpoint.addressText() << std::endl;
    if (!_readValue()) return true;
    return _uploadResponse();
}

// Sends what _readValue left in _value: up to 4 bytes in the response itself, more in segments
// that the client requests one by one. _blockUpload comes here too when the value is small enough
// for a normal upload.
bool CCanoSdoServer::_uploadResponse() {
    const auto size = static_cast<std::uint32_t>(_valueSize);
    const auto index = static_cast<std::uint32_t>(_endpoint.index());
    const auto subIndex = static_cast<std::uint32_t>(_endpoint.subIndex());
    const bool expedited = size <= sdo::kExpeditedBytes;
    sdo::Bytes response =
        sdo::addressed(expedited ? sdo::command::expeditedUploadResponse(size) : sdo::command::kSegmentedUploadResponse,
                       index, subIndex);
    // Bytes 4 to 7 carry the value itself or, for a segmented upload, its size.
    if (expedited)
        std::memcpy(&response[4], _value.data(), size);
    else
        sdo::putU32(response, 4, size);
    cosdo() << logs::Trace << "Initiate SDO Upload Response " << _endpoint.addressText() << std::endl;
    if (const std::optional<bool> done = _answer(response)) return *done;
    std::uint32_t toggle = 0;
    // Of 10 bytes, the first segment takes 7 with toggle 0 and the second the other 3 with toggle
    // 1. The command of the second is 16 + 2 * 4 + 1 = 0x19, where the 1 marks the end.
    for (std::uint32_t position = 0; !expedited && position < size; position += sdo::kSegmentBytes) {
        if (const std::optional<bool> done = _awaitSegment(ClientCommand::UploadSegment, toggle, "Upload"))
            return *done;
        const std::uint32_t length = std::min(sdo::kSegmentBytes, size - position);
        cosdo() << logs::Trace << "Upload SDO Segment Response " << _endpoint.addressText() << " size " << length
                << std::endl;
        // The end mark looks at where this segment ends, so 14 bytes finish with the second full
        // segment and no empty one follows.
        sdo::Bytes segment{sdo::command::segment(toggle, length, position + sdo::kSegmentBytes >= size)};
        std::memcpy(&segment[1], _value.data() + position, length);
        if (const std::optional<bool> done = _answer(segment)) return *done;
        toggle ^= 1u;
    }
    _valueSize = 0;
    return true;
}

bool CCanoSdoServer::_blockUpload() {
    const std::uint8_t command = _request.candata.data[0];
    // The low two bits tell the client's block upload frames apart: 0 opens a transfer, as in
    // 0xA4, and 3 starts the data, as in 0xA3. Only an opening frame is valid here.
    if ((command & 0x03) != 0) {
        cosdo() << logs::Info << "Unknown SDO indication: " << sdo::FrameText{_request} << std::endl;
        _endpoint.publishAbort(SdoAbort::UnknownCommand);
        return true;
    }
    const bool crc = (command & 0x04) != 0;
    _endpoint.setAddress(sdo::indexOf(_request), sdo::subIndexOf(_request));
    cosdo() << logs::Trace << "Initiate SDO Block Upload Indication I " << _endpoint.addressText() << std::endl;
    const std::uint32_t blockSize = _request.candata.data[4];
    // A block of no segments would carry no data, and the sequence number of a segment has only 7
    // bits, hence 1 to 127.
    if (blockSize == 0 || blockSize > sdo::kMaxBlockSize) {
        cosdo() << logs::Info << "Invalid SDO Block Size " << _endpoint.nodeId() << " " << _endpoint.addressText()
                << " : " << blockSize << std::endl;
        _endpoint.publishAbort(SdoAbort::InvalidBlockSize);
        return true;
    }
    if (!_readValue()) return true;
    const std::uint32_t threshold = _request.candata.data[5];
    const auto size = static_cast<std::uint32_t>(_valueSize);
    // Byte 5 is the client's limit for switching to a normal upload, 0 for no switch: with 32, a
    // value of 20 bytes goes the normal way and one of 33 by block.
    if (threshold != 0 && size <= threshold) return _uploadResponse();

    cosdo() << logs::Trace << "Initiate SDO Block Upload Response " << _endpoint.addressText() << std::endl;
    sdo::Bytes response =
        sdo::addressed(sdo::command::kBlockUploadInitiateResponse, static_cast<std::uint32_t>(_endpoint.index()),
                       static_cast<std::uint32_t>(_endpoint.subIndex()));
    sdo::putU32(response, 4, size);
    if (const std::optional<bool> done = _answer(response)) return *done;
    if (!_awaitClient()) return true;
    const std::uint8_t start = _request.candata.data[0];
    // The data waits for the client's start frame. Another frame is answered with an abort here,
    // not handed back as a new request as in the segment loops.
    if (!(sdo::is(start, ClientCommand::BlockUpload) && (start & 0x03) == 3)) {
        if (sdo::is(start, ClientCommand::Abort)) {
            _clientAborted();
            return true;
        }
        cosdo() << logs::Info << "Unknown SDO indication: " << sdo::FrameText{_request} << std::endl;
        _endpoint.publishAbort(SdoAbort::UnknownCommand);
        return true;
    }
    cosdo() << logs::Trace << "Initiate SDO Block Upload Indication II " << _endpoint.addressText() << std::endl;
    const canopen_errors result =
        _endpoint.sendBlocks(std::span(_value.data(), size), blockSize, _request, crc, sdo::Role::Server);
    _valueSize = 0;
    // The engine receives into _request as well, so after StrayRequest the frame to serve next is
    // already there; any other result ends the request.
    return result != canopen_errors::StrayRequest;
}

// --- downloads ---

std::optional<SdoAbort> CCanoSdoServer::_checkWrite(std::uint32_t size) {
    // The announced size is the peer's: nothing is allocated for more than a value can sensibly hold.
    if (size > kMaxDownloadSize) return SdoAbort::OutOfMemory;
    const std::int32_t index = _endpoint.index();
    const std::int32_t subIndex = _endpoint.subIndex();
    CObjectDictionary& dictionary = _sdo.stack().dictionary();
    canopen_errors error = canopen_errors::Done;
    const bool allowed = dictionary.checkWrite(index, subIndex, static_cast<std::int32_t>(size), error,
                                               dict::DataType::Any, ODSource::Stack);
    // Missing objects leave first, so that getData below is asked only about an address that
    // exists.
    if (!allowed && (error == canopen_errors::NoObject || error == canopen_errors::NoSubindex)) return _abortFor(error);
    // Objects that the dictionary marks read-only are the node's own business, however their values answer.
    if (dictionary.getData(index, subIndex).access() == dict::Access::ReadOnly) return SdoAbort::ReadOnly;
    // The other refusals come after the read-only test: a read-only object is reported as such
    // even if the size is wrong too.
    if (!allowed) return _abortFor(error);
    return std::nullopt;
}

// Empty means stored. Only a canopen_errors thrown by the write becomes an abort code here; other
// exceptions pass on to _dispatch.
std::optional<SdoAbort> CCanoSdoServer::_store(std::span<const std::uint8_t> data) {
    try {
        _sdo.stack().dictionary().write(_endpoint.index(), _endpoint.subIndex(), data.data(),
                                        static_cast<std::int32_t>(data.size()), dict::DataType::Any,
                                        ODSource::SdoServer);
        return std::nullopt;
    } catch (canopen_errors error) {
        cosdo() << logs::Info << "SDO server download " << _endpoint.addressText() << ": write refused ("
                << canopen::code(error) << ")" << std::endl;
        return _abortFor(error);
    }
}

// An expedited value is taken from the request itself, a longer one is collected in a buffer of
// the announced size. Either way the dictionary is asked before data is accepted and written once
// with the whole value, so a transfer that breaks off changes nothing.
bool CCanoSdoServer::_download() {
    const std::uint8_t command = _request.candata.data[0];
    _endpoint.setAddress(sdo::indexOf(_request), sdo::subIndexOf(_request));
    const bool expedited = (command & 0x02) != 0;
    const bool sizeIndicated = (command & 0x01) != 0;
    std::uint32_t size = 0;
    if (expedited) {
        cosdo() << logs::Trace << "Initiate SDO Download Exp Indication " << _endpoint.addressText() << std::endl;
        // Bits 2 and 3 count the unused bytes: 0x2B has 2 there, which leaves 4 - 2 = 2 bytes of
        // data.
        size = sdo::kExpeditedBytes - ((command >> 2) & 0x03u);
    } else {
        cosdo() << logs::Trace << "Initiate SDO Download Seg Indication " << _endpoint.addressText() << std::endl;
        size = sdo::getU32(&_request.candata.data[4]);
    }
    if (!sizeIndicated) {
        cosdo() << logs::Warn << "SDO server download " << _endpoint.addressText()
                << ": Cannot work with SDO download without size" << std::endl;
        _endpoint.publishAbort(SdoAbort::ToggleNotAlternated);
        return true;
    }
    if (const std::optional<SdoAbort> refused = _checkWrite(size)) {
        _endpoint.publishAbort(*refused);
        return true;
    }
    const sdo::Bytes response =
        sdo::addressed(sdo::command::kDownloadResponse, static_cast<std::uint32_t>(_endpoint.index()),
                       static_cast<std::uint32_t>(_endpoint.subIndex()));
    if (expedited) {
        // Confirmed only once the value is stored.
        if (const std::optional<SdoAbort> refused = _store(std::span(&_request.candata.data[4], size))) {
            _endpoint.publishAbort(*refused);
            return true;
        }
        // Empty from _answer means that the confirmation went out, which ends the request. If
        // another request was already waiting, it is served without that confirmation, and the
        // value stays stored.
        return _answer(response).value_or(true);
    }
    if (const std::optional<bool> done = _answer(response)) return *done;

    std::vector<std::uint8_t> buffer(size);
    std::uint32_t received = 0;
    std::uint32_t toggle = 0;
    for (;;) {
        if (const std::optional<bool> done = _awaitSegment(ClientCommand::DownloadSegment, toggle, "Download"))
            return *done;
        const std::uint8_t segment = _request.candata.data[0];
        const bool last = (segment & 0x01) != 0;
        // The count of unused bytes among the 7. As 0 can also mean that the client gives no
        // count, the length is then cut to what is still missing: with 7 of 10 bytes received, the
        // segment brings 3.
        const std::uint32_t n = (segment >> 1) & 0x07u;
        std::uint32_t length = 0;
        if (n != 0) {
            length = sdo::kSegmentBytes - n;
        } else if (received == size) {
            cosdo() << logs::Info << "Segments size not set and data position at data size in initiate " << size
                    << std::endl;
            _endpoint.publishAbort(SdoAbort::ToggleNotAlternated);
            return true;
        } else {
            length = std::min(sdo::kSegmentBytes, size - received);
        }
        // An empty segment that does not end the value brings the transfer no further.
        if (length == 0 && !last) {
            cosdo() << logs::Info << "Empty SDO segment without end " << _endpoint.addressText() << std::endl;
            _endpoint.publishAbort(SdoAbort::LengthMismatch);
            return true;
        }
        // Keeps the copy below inside the buffer, which is exactly as long as the announced size.
        if (received + length > size) {
            cosdo() << logs::Info << "Segments size " << received + length << " greater than data size in initiate "
                    << size << std::endl;
            _endpoint.publishAbort(SdoAbort::LengthMismatch);
            return true;
        }
        std::memcpy(buffer.data() + received, &_request.candata.data[1], length);
        received += length;
        cosdo() << logs::Trace << "Download SDO Segment Response " << _endpoint.addressText() << std::endl;
        const sdo::Bytes confirm{sdo::command::downloadSegmentResponse(toggle)};
        if (last) {
            // A value that ends short is not stored, and the client hears of it.
            if (received != size) {
                cosdo() << logs::Info << "Segments size " << received << " not equal data size in initiate " << size
                        << std::endl;
                _endpoint.publishAbort(SdoAbort::LengthMismatch);
                return true;
            }
            // Stored before the last segment is confirmed, so a refused value reaches the client
            // as an abort and not as a success.
            if (const std::optional<SdoAbort> refused = _store(buffer)) {
                _endpoint.publishAbort(*refused);
                return true;
            }
            return _answer(confirm).value_or(true);
        }
        if (const std::optional<bool> done = _answer(confirm)) return *done;
        // The value is complete but its end is not marked, so the loop goes on. A further segment
        // with n = 7 and the end bit adds 0 bytes and finishes the transfer.
        if (received == size)
            cosdo() << logs::Info << "Segments size " << received << " equal data size in initiate " << size
                    << " but c not set" << std::endl;
        toggle ^= 1u;
    }
}

bool CCanoSdoServer::_blockDownload() {
    const std::uint8_t command = _request.candata.data[0];
    // In 0xC6, bit 0 is clear for an initiate frame, bit 1 says that bytes 4 to 7 hold the size
    // and bit 2 that the client supports the CRC.
    if ((command & 0x01) != 0) {
        cosdo() << logs::Info << "Unknown SDO indication: " << sdo::FrameText{_request} << std::endl;
        _endpoint.publishAbort(SdoAbort::UnknownCommand);
        return true;
    }
    const bool crc = (command & 0x04) != 0;
    _endpoint.setAddress(sdo::indexOf(_request), sdo::subIndexOf(_request));
    cosdo() << logs::Trace << "Initiate SDO Block Download Indication " << _endpoint.addressText() << std::endl;
    if ((command & 0x02) == 0) {
        cosdo() << logs::Warn << "SDO server download " << _endpoint.addressText()
                << ": Cannot work with SDO download without size" << std::endl;
        _endpoint.publishAbort(SdoAbort::ToggleNotAlternated);
        return true;
    }
    const std::uint32_t size = sdo::getU32(&_request.candata.data[4]);
    if (const std::optional<SdoAbort> refused = _checkWrite(size)) {
        _endpoint.publishAbort(*refused);
        return true;
    }
    std::vector<std::uint8_t> buffer(size);
    cosdo() << logs::Trace << "Initiate SDO Block Download Response " << _endpoint.addressText() << std::endl;
    sdo::Bytes response =
        sdo::addressed(sdo::command::kBlockDownloadInitiateResponse, static_cast<std::uint32_t>(_endpoint.index()),
                       static_cast<std::uint32_t>(_endpoint.subIndex()));
    // Tells the client how many segments it may send before it has to wait for an acknowledgement.
    response[4] = static_cast<std::uint8_t>(sdo::kMaxBlockSize);
    if (const std::optional<bool> done = _answer(response)) return *done;
    std::int64_t dataSize = size;
    // The value is stored before the end response confirms it.
    const canopen_errors result =
        _endpoint.receiveBlocks(buffer, dataSize, sdo::kMaxBlockSize, _request, crc, sdo::Role::Server,
                                [this](std::span<const std::uint8_t> data) { return _store(data); });
    if (result == canopen_errors::StrayRequest) return false;
    // Segments sent before the client heard of the end may still arrive, and their first byte can
    // look like a command: segment 64 begins with 0x40, as an upload request does. They are
    // dropped before the next dispatch.
    return _dropEndedSegments();
}

// Returns true when nothing is left to drop, and false when _request holds a frame taken for a new
// request.
bool CCanoSdoServer::_dropEndedSegments() {
    const std::optional<EndedSubBlock>& tail = _endpoint.endedSubBlock();
    if (!tail) return true;
    _endpoint.touch();                   // the quiet counts from the abort
    std::optional<sdo::Bytes> previous;  // the frame dropped last
    double previousTime = 0.0;           // when it first came: its copies do not move it
    for (;;) {
        // The ended transfer holds nothing: a stop may end the thread here as in the wait for a request.
        const canopen_errors result = _receiveIdle(sdo::kEndedTransferQuiet);
        // Without a touch, so a collision does not prolong the quiet.
        if (result == canopen_errors::ChannelCollision) continue;
        if (result != canopen_errors::Done) return true;  // quiet: the client has stopped
        if (_request.candata.data[0] == sdo::command::kAbort) {
            _clientAborted();  // it has heard, or given up on its own
            return true;
        }
        sdo::Bytes frame{};
        std::copy_n(_request.candata.data, frame.size(), frame.begin());
        // A frame first seen at 0 s and again at 0.2 s is dropped both times. At 0.35 s it counts
        // as a request, because the copy left previousTime at 0 and 0.35 is past the window of 0.3
        // s.
        const double now = os::time();
        // The same frame again after a pause in which the client sent nothing: a request asked again after its
        // client's own time-out. Sooner, it is that frame received twice.
        if (frame == previous && now - previousTime >= sdo::kRepeatWindow) return false;
        if (tail->cannotBring(frame[0])) return false;  // what cannot be a segment is its request
        // A dropped frame restarts the quiet: the client counts as stopped only 5 s after the last
        // one.
        _endpoint.touch();
        if (frame != previous) previousTime = now;
        previous = frame;
        cosdo() << logs::Debug << "SDO " << sdo::FrameText{_request} << " " << _endpoint.addressText()
                << " dropped after the abort" << std::endl;
    }
}

}  // namespace canopen
