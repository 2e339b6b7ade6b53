// The route-database transfer: the requesting side's queries, their hand-over to the command channel and the
// assembly of the partner's route; the answering side's general info, parts and name.
#include "rt/route_transfer/route_database.h"

#include <cmath>
#include <limits>

#include "facades/links.h"
#include "facades/storage.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/runtime_check.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/rt_units.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/current/route_db.h"
#include "storage/forms/bit_codec.h"
#include "storage/names/route_names.h"
#include "storage/route/schedule.h"
#include "storage/route/work_devision.h"

namespace rt {

namespace {

// As the time of the last sending it makes the time elapsed infinite, so a new query is due at
// once instead of after the repeat interval.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kInfoShare = 0.05;  // of the progress: the general info

// Bits of a part's fields after its database identity.
constexpr unsigned kNumberBits = 12;
// printPart and scanPart share these widths, so both locomotives must use the same values. A span
// takes 0 to 16383 and a 12-bit number 0 to 4095; the six fields of an MpsuId part take
// 8+14+4+4+14+4 = 48 bits.
constexpr unsigned kPolygonBits = 8, kSpanBits = 14, kGeneratorBits = 4, kRouteBits = 4;
// The fewest bits a part takes in the general info: its 3-bit database type and the shortest variable-length number
// (a 2-bit size code and 4 bits of value). Bounds a damaged count before anything is reserved.
constexpr std::uint64_t kMinPartBits = 3 + 6;

/// The link of RT channel 1 of the current communicator; null without a communicator.
CRTLink* channelOneLink() {
    CRTCommunicator* c = communicator();
    return c ? &c->channelLink(1) : nullptr;
}

// Without a communicator there is no link, which counts as nothing arriving.
bool isReceivingBlock() {
    const CRTLink* link = channelOneLink();
    return link && link->isReceivingBlock();
}

// The stream works directly on the vector's memory: the vector must outlive it and may be resized
// only once the stream has finished writing.
util::bitstream streamOver(std::vector<std::uint8_t>& bytes) {
    return util::bitstream{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
}

// Writes the identity, the fields its type needs and the length. scanPart reads them back in the
// same order, so a change here needs the same change there.
void printPart(util::bitstream& bs, const CRTDatabase::DbPart& part, double length) {
    part.database.print(bs);
    switch (part.database.type()) {
        case storage::DatabaseId::Data:
            storage::printBits(bs, static_cast<std::uint32_t>(part.number), kNumberBits);
            break;
        case storage::DatabaseId::MpsuId:
            storage::printBits(bs, part.polygon, kPolygonBits);
            storage::printBits(bs, static_cast<std::uint32_t>(part.span), kSpanBits);
            storage::printBits(bs, part.generator, kGeneratorBits);
            storage::printBits(bs, part.route, kRouteBits);
            storage::printBits(bs, static_cast<std::uint32_t>(part.nextSpan), kSpanBits);
            storage::printBits(bs, static_cast<std::uint32_t>(part.nextGenerator), kGeneratorBits);
            break;
        // Other types have no fields of their own: only the identity and the length are sent.
        default:
            break;
    }
    // The fraction is cut off, so 1234.9 is sent as 1234, and a negative length or NaN as 0. This
    // costs no accuracy in the route, as loadRoute uses the length only to share out the progress.
    storage::printVarUInt(bs, length > 0.0 ? static_cast<std::uint32_t>(length) : 0U);
}

// The type has to be read first, since it decides which fields follow; fields that were not sent
// keep the defaults of DbPart.
CRTDatabase::DbPart scanPart(util::bitstream& bs, double& length) {
    CRTDatabase::DbPart part;
    part.database.scan(bs);
    switch (part.database.type()) {
        case storage::DatabaseId::Data:
            part.number = static_cast<std::int32_t>(storage::scanBits(bs, kNumberBits));
            break;
        case storage::DatabaseId::MpsuId:
            part.polygon = static_cast<std::uint8_t>(storage::scanBits(bs, kPolygonBits));
            part.span = static_cast<std::int32_t>(storage::scanBits(bs, kSpanBits));
            part.generator = static_cast<std::uint8_t>(storage::scanBits(bs, kGeneratorBits));
            part.route = static_cast<std::uint8_t>(storage::scanBits(bs, kRouteBits));
            part.nextSpan = static_cast<std::int32_t>(storage::scanBits(bs, kSpanBits));
            part.nextGenerator = static_cast<std::int32_t>(storage::scanBits(bs, kGeneratorBits));
            break;
        default:
            break;
    }
    length = storage::scanVarUInt(bs);
    return part;
}

}  // namespace

// Puts all identifying fields into one key. The next span and generator belong to it because a
// generator's part ends where the next one begins: the same generator with another successor is
// another stretch of route and needs its own cache entry.
storage::LoadedRouteId CRTDatabase::DbPart::cacheKey() const {
    std::array<std::uint32_t, 13> w{};
    for (std::size_t i = 0; i < storage::DatabaseId::kWords; ++i) w[i] = database.words[i];
    w[6] = static_cast<std::uint32_t>(number);
    w[7] = polygon;
    w[8] = static_cast<std::uint32_t>(span);
    w[9] = generator;
    w[10] = route;
    w[11] = static_cast<std::uint32_t>(nextSpan);
    w[12] = static_cast<std::uint32_t>(nextGenerator);
    return storage::LoadedRouteId::fromWords(w);
}

CRTDatabase& CRTDatabase::instance() {
    static CRTDatabase database;
    return database;
}

void CRTDatabase::registerSender(CRTCommandChannel& channel) {
    channel.addSender(this);
}

std::vector<std::uint8_t> CRTDatabase::printGenInfo(const GenInfo& info) {
    // The loop below uses one index for both lists, so they must be equally long.
    if (info.partLengths.size() != info.parts.size())
        util::runtimeCheckFailed("partLengths.size()==parts.size()", __FILE__, __LINE__,
                                 "partLengths.size()==parts.size() failed");
    // The stream writes into memory of fixed size, so the block starts at its full size and is cut
    // to the filled bytes at the end.
    std::vector<std::uint8_t> bytes(kInfoBytes, 0);
    util::bitstream bs = streamOver(bytes);
    info.routeId.print(bs);
    storage::printString(bs, info.routeName);
    storage::printVarUInt(bs, static_cast<std::uint32_t>(info.parts.size()));
    for (std::size_t i = 0; i < info.parts.size(); ++i) printPart(bs, info.parts[i], info.partLengths[i]);
    bytes.resize(bs.filledBytes());
    return bytes;
}

// Reads what printGenInfo wrote. Damage is reported not by an exception but by lists of different
// length, which loadRoute checks.
CRTDatabase::GenInfo CRTDatabase::scanGenInfo(const std::vector<std::uint8_t>& block) {
    // A copy, because the stream needs bytes it may write to and the block is const.
    std::vector<std::uint8_t> bytes = block;
    util::bitstream bs = streamOver(bytes);
    GenInfo info;
    info.routeId.scan(bs);
    storage::scanString(bs, info.routeName);
    const std::uint32_t n = storage::scanVarUInt(bs);
    // A count that the bits left cannot hold is damaged: the lists then differ and the caller retries.
    if (std::uint64_t{n} * kMinPartBits > storage::remainingBits(bs)) {
        // No parts against one length makes the sizes differ. For example, a count of 1000 needs
        // at least 9000 bits, so with 800 bits left the block is refused before anything is
        // reserved.
        info.parts.clear();
        info.partLengths.assign(1, 0.0);
        return info;
    }
    info.parts.reserve(n);
    info.partLengths.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        double length = 0.0;
        info.parts.push_back(scanPart(bs, length));
        info.partLengths.push_back(length);
    }
    return info;
}

// Afterwards a late block is dropped by onDataBlock, getMsgToSend offers nothing, and
// checkCurrentCommand cancels a command still waiting for its acknowledgement.
void CRTDatabase::_endQuery() {
    const os::Lock<os::CMutex> lock(_queryLock);
    _pending = false;
    _awaitingAck = false;
    _answerReceived = false;
}

void CRTDatabase::_startLoad() {
    // A cancel given before the load has no effect on it; its wake-up would otherwise end every wait for a block
    // still arriving at once, and the query would spin instead of looking once a second.
    _cancelled = false;
    _answerEvent.reset();
}

// Ends the load if cancel() was called or the progress interface answers false; without an
// interface only cancel() counts. It takes _queryLock through _endQuery, so query calls it outside
// its own locked sections.
void CRTDatabase::_cancelCheck() {
    if (_progressInterface && !_progressInterface->onLoadProgress(_progress.load())) _cancelled = true;
    if (!_cancelled) return;
    logs::get(logs::Stor) << logs::Debug << "[RTDB] Route loading canceled" << std::endl;
    _endQuery();
    _loading = false;
    throw storage::ECancelConstruction();
}

// Runs on the loading thread: it stores the query for getMsgToSend, then sleeps until onDataBlock
// delivers the answer. The only other way out is ECancelConstruction. The values from and to are
// the stretch of overall progress that this block covers.
std::vector<std::uint8_t> CRTDatabase::query(std::uint8_t kind, std::uint8_t b2, std::uint8_t b3, double from,
                                             double to) {
    logs::get(logs::Stor) << logs::Info << "[RTDB] Query " << int(kind) << ' ' << int(b2) << ' ' << int(b3)
                          << std::endl;
    // Without a communicator there is no link to the partner.
    if (!communicator()) {
        logs::get(logs::Stor) << logs::Warn << "[RTDB] No link to the other locomotive" << std::endl;
        _loading = false;
        throw storage::ECancelConstruction();
    }
    // A block carries nothing that tells onDataBlock which query it answers, so one still arriving
    // has to finish before the new query is set up; otherwise it would be taken for the new
    // answer.
    while (isReceivingBlock()) {
        logs::get(logs::Stor) << logs::Error << "[RTDB] Waiting for previous request finished" << std::endl;
        // Serves as a pause between two looks at the link; cancel() sets the event and so shortens
        // it.
        _answerEvent.waitFor(kBusyPoll);
        _cancelCheck();
    }
    {
        const os::Lock<os::CMutex> lock(_queryLock);
        // There is only one set of query fields, so a second query is refused while the first is
        // open and leaves the fields of the first as they are.
        if (_pending) {
            logs::get(logs::Stor) << logs::Error << "[RTDB] Double query" << std::endl;
            _loading = false;
            throw storage::ECancelConstruction();
        }
        _pending = true;
        _awaitingAck = false;
        _lastSent = kMinusInfinity;
        _kind = kind;
        _b2 = b2;
        _b3 = b3;
        _answerReceived = false;
        // The reset removes a signal left from earlier. It cannot lose this query's answer,
        // because onDataBlock needs the same lock and accepts blocks only once _pending is set.
        _answerEvent.reset();
    }
    for (;;) {
        {
            const os::Lock<os::CMutex> lock(_queryLock);
            // The flag decides, not the event, which cancel() sets too. It also lets an empty
            // block count as an answer.
            if (_answerReceived) break;
        }
        if (_cancelled) _cancelCheck();
        if (_answerEvent.waitFor(kAnswerPoll)) {
            // The reset comes before the next look at the flags. Both onDataBlock and cancel() set
            // their flag before the event, so a signal wiped out here has already left its flag
            // for the next round.
            _answerEvent.reset();
            continue;
        }
        // Maps the received share of the block onto the query's stretch: from 0.05 to 0.5 with
        // half the block in gives 0.05 + 0.45 * 0.5 = 0.275.
        if (const CRTLink* link = channelOneLink(); link && link->isReceivingBlock())
            _progress = from + (to - from) * link->receiveProgress();
        _cancelCheck();
    }
    const os::Lock<os::CMutex> lock(_queryLock);
    std::vector<std::uint8_t> answer = std::move(_answer);
    // A moved-from vector has no defined content, so it is emptied explicitly.
    _answer.clear();
    // Frees the fields for the next query; a further block is then reported as data without a
    // query.
    _pending = false;
    _awaitingAck = false;
    _answerReceived = false;
    _answerEvent.reset();
    return answer;
}

// The command channel asks here for something to send. A query is offered when it is new, and
// again when kRepeatAfter has passed since its acknowledgement without an answer.
bool CRTDatabase::getMsgToSend(SRTMsgToSend& msg) {
    const os::Lock<os::CMutex> lock(_queryLock);
    const double now = os::time();
    // While a block is arriving the time moves along, so a long transfer does not trigger a
    // repetition; the interval counts from the end of reception.
    if (isReceivingBlock()) _lastSent = now;
    if (!_pending || !(now - _lastSent > kRepeatAfter)) return false;
    msg.id = makeCmdId(Cmd::DatabaseRequest, _kind, _b2, _b3);
    msg.priority = kPriority;
    msg.pendingPriority = kPendingPriority;
    // _lastSent is not set here but in onCommandAcked, so the interval for a repetition starts
    // when the partner has the query, not when it is handed out.
    _awaitingAck = true;
    return true;
}

void CRTDatabase::logSent(const CmdId& id) {
    logs::get(logs::Stor) << logs::Info << "[RTDB] Sent query " << id << std::endl;
}

// Keeps the command only while its acknowledgement is awaited. Once the query is acknowledged,
// answered or cancelled, sending it further would fetch a block that nobody waits for.
CRTMsgSource::Check CRTDatabase::checkCurrentCommand(CmdId&, int&) {
    const os::Lock<os::CMutex> lock(_queryLock);
    return _awaitingAck ? Check::Keep : Check::Cancel;
}

void CRTDatabase::onCommandAcked(const CmdId& id) {
    const os::Lock<os::CMutex> lock(_queryLock);
    if (_awaitingAck) {
        logs::get(logs::Stor) << logs::Info << "[RTDB] Ack " << id << std::endl;
        _lastSent = os::time();
        _awaitingAck = false;
    } else {
        // The query was answered or cancelled before its acknowledgement came. _lastSent stays as
        // it is, so that a newer query is not delayed.
        logs::get(logs::Stor) << logs::Info << "[RTDB] Ack for old command " << id << std::endl;
    }
}

// Hands the block from the reception path to the thread waiting in query. The bytes are copied,
// and a second block arriving before the first is fetched replaces it.
void CRTDatabase::onDataBlock(const std::uint8_t* data, std::uint32_t size) {
    logs::get(logs::Stor) << logs::Info << "[RTDB] Data block received" << std::endl;
    const os::Lock<os::CMutex> lock(_queryLock);
    if (!_pending) {
        logs::get(logs::Stor) << logs::Warn << "[RTDB] Data received without query" << std::endl;
        return;
    }
    _answer.assign(data, data + size);
    _answerReceived = true;
    // Set last, so that the woken thread finds both the bytes and the flag.
    _answerEvent.set();
}

void CRTDatabase::cancel() {
    // The flag must precede the event: a query woken first would find no reason to stop and go
    // back to waiting.
    _cancelled = true;
    _answerEvent.set();
}

// loadRoute raises _loading only after storing the general info, so the name is never asked for
// before there is one; outside a load the answer is empty.
std::string CRTDatabase::loadingRouteName() {
    if (!_loading) return {};
    const os::Lock<os::CMutex> lock(_infoLock);
    return _info.routeName;
}

// Fetches only the name, with one query that covers the whole progress from 0 to 1. The progress
// object must live until the call returns, because query reports to it while waiting.
std::string CRTDatabase::loadRouteName(IRTDbLoadProgress* progress) {
    logs::get(logs::Stor) << logs::Info << "[RTDB] Loading route name from remote loco" << std::endl;
    _progressInterface = progress;
    _startLoad();
    // Asked before anything is sent, so a user who has already given up costs no query.
    if (progress && !progress->onLoadProgress(0.0)) throw storage::ECancelConstruction();
    std::vector<std::uint8_t> answer = query(rt_dbquery_name, 0, 0, 0.0, 1.0);
    util::bitstream bs = streamOver(answer);
    std::string name;
    storage::scanString(bs, name);
    return name;
}

// Fetches the general info first, then each announced part in order, from the cache if possible
// and otherwise from the partner, and joins the parts end to end in the given route. Failure and
// cancelling both end in ECancelConstruction, which may leave the route partly filled.
void CRTDatabase::loadRoute(storage::CWorkDevision& route, IRTDbLoadProgress* progress) {
    logs::get(logs::Stor) << logs::Info << "[RTDB] Loading route from remote loco" << std::endl;
    _progressInterface = progress;
    _loading = false;
    _startLoad();
    _progress = 0.0;
    if (progress && !progress->onLoadProgress(0.0)) throw storage::ECancelConstruction();
    // However the load ends, the loading screen stops showing the route.
    struct LoadingOff {
        std::atomic<bool>& loading;
        ~LoadingOff() { loading = false; }
    } loadingOff{_loading};

    GenInfo info;
    bool good = false;
    // Only damaged or empty info is asked for again; an exception from query ends the load at
    // once.
    for (int attempt = 0; attempt < kTries && !good; ++attempt) {
        info = scanGenInfo(query(rt_dbquery_geninfo, 0, 0, 0.0, kInfoShare));
        // A partner without a route announces no parts: nothing to build.
        good = info.parts.size() == info.partLengths.size() && !info.parts.empty();
        if (!good) logs::get(logs::Stor) << logs::Warn << "[RTDB] geninfo bad, retry load" << std::endl;
    }
    if (!good) {
        logs::get(logs::Stor) << logs::Error << "[RTDB] geninfo bad, stopping load" << std::endl;
        throw storage::ECancelConstruction();
    }
    {
        const os::Lock<os::CMutex> lock(_infoLock);
        // The shared copy is for loadingRouteName, which other threads may call; the load itself
        // goes on with its local copy and needs no lock.
        _info = info;
    }
    _loading = true;
    _progress = kInfoShare;
    _cancelCheck();

    double total = 0.0;
    // Counts only the parts that have to be transferred, so that the progress follows the data
    // sent over the link. A part of undefined type has no cache entry and always counts.
    for (std::size_t i = 0; i < info.parts.size(); ++i)
        if (info.parts[i].database.type() == storage::DatabaseId::Undef ||
            !storage::databaseFileExists(info.parts[i].cacheKey()))
            total += info.partLengths[i];

    route.setRouteId(info.routeId);
    route.setRouteName(info.routeName);

    double loaded = 0.0;
    double start = 0.0;
    for (std::size_t i = 0; i < info.parts.size(); ++i) {
        const DbPart& part = info.parts[i];
        const bool cacheable = part.database.type() != storage::DatabaseId::Undef;
        storage::CWorkDevision partRoute;
        // The cache is tried even if the count above saw no file, and a file that exists but
        // cannot be loaded leads to a normal transfer.
        if (!cacheable || !storage::loadRouteFromCache(part.cacheKey(), partRoute)) {
            double from = kInfoShare;
            double to = 1.0;
            // Guards the division: with nothing counted the part gets the whole stretch from 0.05
            // to 1. Otherwise, with 4000 in total, 1000 loaded and a part of 2000, it runs from
            // 0.25 * 0.95 + 0.05 = 0.2875 to 0.75 * 0.95 + 0.05 = 0.7625.
            if (total > 0.0) {
                from = loaded / total * (1.0 - kInfoShare) + kInfoShare;
                to = (loaded + info.partLengths[i]) / total * (1.0 - kInfoShare) + kInfoShare;
            }
            bool received = false;
            for (int attempt = 0; attempt < kTries && !received; ++attempt) {
                logs::get(logs::Stor) << logs::Info << "Loading part " << i << " (" << static_cast<int>(from * 100.0)
                                      << "% - " << static_cast<int>(to * 100.0) << "%)" << std::endl;
                _progress = from;
                std::vector<std::uint8_t> answer = query(rt_dbquery_partwd, static_cast<std::uint8_t>(i), 0, from, to);
                util::bitstream bs = streamOver(answer);
                // Each part starts with the route identity and its own index, in the order the
                // responder writes them; both are checked before the content is read.
                storage::LoadedRouteId id;
                id.scan(bs);
                const std::uint32_t index = storage::scanBits(bs, 8);
                // Repeating the query would not help here: parts of the new route would be joined
                // to parts of the old one, so the whole load ends.
                if (!(id == info.routeId)) {
                    logs::get(logs::Stor) << logs::Warn << "[RTDB] Remote route changed while loading it" << std::endl;
                    throw storage::ECancelConstruction();
                }
                // Another index can be the late answer to an earlier query. It uses up one
                // attempt, and partRoute is still untouched because its scan comes only after this
                // check.
                if (index != i) {
                    logs::get(logs::Stor) << logs::Warn << "Received other part (requesting " << i << ", received"
                                          << index << ")" << std::endl;
                    _progress = from;
                    continue;
                }
                partRoute.scan(bs);
                received = true;
            }
            if (!received) {
                logs::get(logs::Stor) << logs::Warn << "[RTDB] Stop repeat query" << std::endl;
                throw storage::ECancelConstruction();
            }
            // Saved only after complete reception, so that a later load can skip the transfer of
            // this part.
            if (cacheable) storage::saveRouteToCache(part.cacheKey(), partRoute);
            _progress = to;
            loaded += info.partLengths[i];
        }
        storage::copyDevisionPart(&route, &partRoute, 0.0, std::numeric_limits<double>::infinity(), start, false);
        // The next part begins where this one ends by its own data, not by the announced length,
        // which has lost its fraction. Parts of 1200 and 800 put the third at 2000. Cached parts
        // count as well.
        start += partRoute.getXEnd();
        // A part from the cache runs no query, so without this check a load served from the cache
        // could not be cancelled between parts.
        _cancelCheck();
    }
    _loading = false;
    _progress = 1.0;
    // Set after the last part has been copied, so that no copying can change it any more; it is
    // built from today's date.
    route.setSchedule(std::make_unique<storage::CSchedule>(datetime::CSDateTime(datetime::todayJulianDay(), 0)));
}

// The answering side.

CRTDatabaseResponder& CRTDatabaseResponder::instance() {
    static CRTDatabaseResponder responder;
    return responder;
}

void CRTDatabaseResponder::registerReceiver(CRTCommandChannel& channel) {
    channel.addReceiver(this);
}

// Finds the stretch of the current source route that belongs to a part. The general info and the
// part answer both use it, so announced lengths and sent content agree. It sets last only to true,
// so the caller must pass it in as false.
void CRTDatabaseResponder::partRange(std::uint32_t index, double& from, double& to, bool& last) {
    from = to = 0.0;
    const storage::RouteRef route = storage::getSourceWd();
    const storage::LoadedRouteId id = storage::getRouteId();
    const double end = route ? route->getXEnd() : 0.0;
    const double pre = storage::dataBaselengthPre();
    const double post = storage::dataBaselengthPost();
    // Leaves an empty stretch, which gives a length of 0.
    auto outOfRange = [&] {
        logs::get(logs::Rt) << logs::Warn << "[RTDB] Database part " << index << " out of range" << std::endl;
        from = to = 0.0;
    };
    switch (id.type()) {
        case storage::DatabaseId::Data: {
            // The null check must come first, since the size is read through the route.
            if (!route || index >= route->getContPartDescr().size()) return outOfRange();
            const auto& parts = route->getContPartDescr();
            // The first part starts after the leading section and the last one ends before the
            // trailing section. A single part is both: with an end of 10000, pre 100 and post 200
            // it runs from 100 to 9800.
            from = index == 0 ? pre : parts[index].xbegin();
            if (index + 1 >= parts.size()) {
                to = end - post;
                last = true;
            } else {
                to = parts[index].xend();
            }
            return;
        }
        case storage::DatabaseId::MpsuId: {
            if (!route || index >= route->spoTrGenerSAUTs().size()) return outOfRange();
            const auto& gens = route->spoTrGenerSAUTs();
            from = index == 0 ? pre : gens[index].getBegin();
            if (index + 1 >= gens.size()) {
                to = end - post;
                last = true;
            } else {
                // A generator's part reaches to the start of the next one: with starts at 0, 1500
                // and 4000, index 1 gives 1500 to 4000.
                to = gens[index + 1].getBegin();
            }
            return;
        }
        // The whole route is one part here, so the index plays no role.
        case storage::DatabaseId::Dummy:
            from = pre;
            to = end - post;
            return;
        default:
            logs::get(logs::Rt) << logs::Warn << "[RTDB] Unknown database type (rt_dbquery_partwd)" << std::endl;
            return;
    }
}

std::vector<std::uint8_t> CRTDatabaseResponder::_answer(std::uint8_t kind, std::uint8_t b2) {
    switch (kind) {
        case rt_dbquery_geninfo: {
            CRTDatabase::GenInfo info;
            info.routeId = storage::getRouteId();
            info.routeName = storage::getRouteName();
            const storage::DatabaseId db = info.routeId.database();
            const storage::RouteRef route = storage::getSourceWd();
            // Adds a part and its length together, which keeps the two lists equally long as
            // printGenInfo demands.
            auto addPart = [&](const CRTDatabase::DbPart& part, std::uint32_t index) {
                double from = 0.0, to = 0.0;
                bool last = false;
                partRange(index, from, to, last);
                info.parts.push_back(part);
                info.partLengths.push_back(to - from);
            };
            switch (db.type()) {
                case storage::DatabaseId::Data:
                    // Without a route no part is announced, and the requesting side gives up after
                    // its attempts.
                    if (route) {
                        const auto& parts = route->getContPartDescr();
                        for (std::size_t i = 0; i < parts.size(); ++i) {
                            CRTDatabase::DbPart part;
                            part.database = db;
                            part.number = parts[i].id();
                            addPart(part, static_cast<std::uint32_t>(i));
                        }
                    }
                    break;
                case storage::DatabaseId::MpsuId:
                    if (route) {
                        const auto& gens = route->spoTrGenerSAUTs();
                        for (std::size_t k = 0; k < gens.size(); ++k) {
                            CRTDatabase::DbPart part;
                            // The first part starts at the leading section instead of at its
                            // generator, so the generator's numbers would not describe its
                            // stretch; it is sent without them.
                            if (k > 0) {
                                part.database = db;
                                part.polygon = static_cast<std::uint8_t>(gens[k].getPolygonNum());
                                part.span = gens[k].getSpanNum();
                                part.generator = static_cast<std::uint8_t>(gens[k].getGenNum());
                                part.route = static_cast<std::uint8_t>(gens[k].getRouteNum());
                                // The last generator has no successor, so its next fields keep
                                // their defaults.
                                if (k + 1 < gens.size()) {
                                    part.nextSpan = gens[k + 1].getSpanNum();
                                    part.nextGenerator = gens[k + 1].getGenNum();
                                }
                            }
                            addPart(part, static_cast<std::uint32_t>(k));
                        }
                    }
                    break;
                case storage::DatabaseId::Dummy:
                    addPart(CRTDatabase::DbPart{}, 0);
                    break;
                default:
                    break;
            }
            std::vector<std::uint8_t> bytes = CRTDatabase::printGenInfo(info);
            logs::get(logs::Rt) << logs::Info << "[RTDB] Sending general info" << std::endl;
            return bytes;
        }
        case rt_dbquery_partwd: {
            double from = 0.0, to = 0.0;
            bool last = false;
            partRange(b2, from, to, last);
            std::vector<std::uint8_t> bytes(CRTDatabase::kPartBytes, 0);
            util::bitstream bs = streamOver(bytes);
            // Identity and index come before the content because loadRoute uses them to detect a
            // changed route or a wrong part.
            storage::getRouteId().print(bs);
            storage::printBits(bs, b2, 8);
            storage::CWorkDevision part;
            // Without a route the empty part is still sent with its header, so the partner gets an
            // answer it can check.
            if (const storage::RouteRef route = storage::getSourceWd())
                storage::copyDevisionPart(&part, route.get(), from, to, 0.0, last);
            part.print(bs);
            logs::get(logs::Rt) << logs::Info << "[RTDB] Sending part " << int(b2) << std::endl;
            bytes.resize(bs.filledBytes());
            return bytes;
        }
        case rt_dbquery_name: {
            logs::get(logs::Rt) << logs::Info << "[RTDB] Sending route name" << std::endl;
            std::vector<std::uint8_t> bytes(CRTDatabase::kInfoBytes, 0);
            util::bitstream bs = streamOver(bytes);
            storage::printString(bs, storage::getRouteName());
            bytes.resize(bs.filledBytes());
            return bytes;
        }
        // An unknown kind gives an empty block, which process still sends, so the query does not
        // stay open on the other side.
        default:
            return {};
    }
}

std::vector<std::uint8_t> CRTDatabaseResponder::answer(std::uint8_t kind, std::uint8_t b2) {
    try {
        return _answer(kind, b2);
    } catch (const std::exception& e) {
        // An answer that does not fit its block would otherwise leave the query unanswered and fail again at
        // each repetition: the partner gets an empty block instead.
        logs::get(logs::Rt) << logs::Error << "[RTDB] Answer failed: " << e.what() << std::endl;
        return {};
    }
}

// Answers the queries that getMsgToSend of the partner sends: byte 1 is the kind and byte 2 the
// part index, while the third value is not needed. Other codes return false and are left to other
// receivers.
bool CRTDatabaseResponder::process(const CmdId& id) {
    if (id.code() != static_cast<std::uint8_t>(Cmd::DatabaseRequest)) return false;
    logs::get(logs::Rt) << logs::Info << "[RTDB] Received query " << id << std::endl;
    const std::vector<std::uint8_t> bytes = answer(id.bytes[1], id.bytes[2]);
    // If there is no communicator the answer is dropped, but the command still counts as handled.
    if (CRTLink* link = channelOneLink())
        link->sendDataBlock(1, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return true;
}

// What the communicators hand over.
void onRouteDatabaseBlock(const std::uint8_t* data, std::uint32_t size) {
    CRTDatabase::instance().onDataBlock(data, size);
}

}  // namespace rt
