#pragma once
/// The route-database transfer between the locomotives of a distributed-traction train. The requesting side
/// (`CRTDatabase`) asks the partner through the command channel for its route's general info, for the route part by
/// part and for its name, waits for the data blocks of kind 1 that answer, and assembles a route object; the answering
/// side (`CRTDatabaseResponder`) takes the partner's queries and answers each with one block on the link of RT
/// channel 1.
///
/// Threads: a load runs in its caller's thread (the remote route manager, the start-up wizard's loader); the command
/// channel calls the source operations from a link's send task, the communicator hands blocks over from the thread
/// that receives them, and `cancel` comes from the user-interface task. The query members live under "DbQueryMx";
/// the waiting is on "RTDBQueryRes" outside the lock.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"
#include "storage/route/loaded_route_id.h"

namespace storage {
class CWorkDevision;
}

namespace rt {

class CRTCommandChannel;

/// Progress of a running load. Called in the loading thread; false asks the load to cancel.
class IRTDbLoadProgress {
public:
    virtual bool onLoadProgress(double fraction) = 0;

protected:
    ~IRTDbLoadProgress() = default;
};

/// Query kinds: byte 1 of a database query (code 132).
enum DbQueryKind : std::uint8_t {
    rt_dbquery_geninfo = 1,  ///< general info of the answering side's current route
    rt_dbquery_partwd = 2,   ///< one part of that route; byte 2 the part index
    rt_dbquery_name = 3,     ///< the name of that route
};

class CRTDatabase final : public CRTMsgSource {
public:
    /// One transferable part; all fields zero when made. A part of database type 0 has no identity.
    struct DbPart {
        storage::DatabaseId database;
        std::int32_t number = 0;   ///< type 1: the continuous part's id (12 bits)
        std::uint8_t polygon = 0;  ///< type 2: the first track generator's polygon, span, generator and route numbers
        std::int32_t span = 0;
        std::uint8_t generator = 0;
        std::uint8_t route = 0;
        std::int32_t nextSpan = 0;  ///< type 2: the next generator's span and generator numbers; 0 after the last
        std::int32_t nextGenerator = 0;

        /// The key under which the local part cache keeps the part: the fields in order as the key's leading words.
        storage::LoadedRouteId cacheKey() const;
    };

    struct GenInfo {
        storage::LoadedRouteId routeId;
        std::string routeName;
        std::vector<DbPart> parts;
        std::vector<double> partLengths;  ///< m, one per part
    };

    static constexpr std::uint32_t kInfoBytes = 1024;   ///< the most a general info or route name answer may hold
    static constexpr std::uint32_t kPartBytes = 65536;  ///< the most a part answer may hold
    static constexpr double kRepeatAfter = 10.0;        ///< s without answer after the acknowledgement
    static constexpr double kAnswerPoll = 0.5;          ///< s between the looks at a block being received
    static constexpr double kBusyPoll = 1.0;            ///< s between the looks at a previous block still arriving
    static constexpr int kTries = 3;
    static constexpr int kPriority = 32;
    static constexpr int kPendingPriority = 60;

    static CRTDatabase& instance();

    /// Fills the empty route with the partner's route. Throws storage::ECancelConstruction on cancellation or when
    /// the load gives up; a damaged block passes its own error on. `loading` is clear on every exit.
    void loadRoute(storage::CWorkDevision& route, IRTDbLoadProgress* progress);
    /// The partner's route name. Throws storage::ECancelConstruction on cancellation.
    std::string loadRouteName(IRTDbLoadProgress* progress);
    /// Asks the running query to stop.
    void cancel();
    /// The general info's route name while a route load runs, else empty.
    std::string loadingRouteName();
    double progress() const { return _progress.load(); }

    /// A data block of kind 1 from the partner: the answer to the pending query.
    void onDataBlock(const std::uint8_t* data, std::uint32_t size);
    /// Joins the current communicator as a message sender; nothing without one.
    void registerSender(CRTCommandChannel& channel);

    /// One query: sends it and waits without limit for its answer, or until cancelled (then throws
    /// storage::ECancelConstruction). A second query while one is pending throws storage::ECancelConstruction.
    std::vector<std::uint8_t> query(std::uint8_t kind, std::uint8_t b2, std::uint8_t b3, double from, double to);

    /// The general info in its block form (at most `kInfoBytes`), and back. Reading checks the part count against
    /// the bits left, so that a damaged count reserves nothing.
    static std::vector<std::uint8_t> printGenInfo(const GenInfo& info);
    static GenInfo scanGenInfo(const std::vector<std::uint8_t>& block);

    // As a message source.
    bool getMsgToSend(SRTMsgToSend& msg) override;
    void logSent(const CmdId& id) override;
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const CmdId& id) override;
    std::string name() const override { return "DbLoader"; }

private:
    CRTDatabase() = default;
    /// Forgets a cancel given before the load.
    void _startLoad();
    /// Asks the progress interface; throws storage::ECancelConstruction when cancelled.
    void _cancelCheck();
    void _endQuery();

    os::CMutex _queryLock{"DbQueryMx"};
    bool _pending = false;
    double _lastSent = 0.0;
    bool _awaitingAck = false;
    std::uint8_t _kind = 0;
    std::uint8_t _b2 = 0;
    std::uint8_t _b3 = 0;
    std::vector<std::uint8_t> _answer;
    bool _answerReceived = false;
    os::CEvent _answerEvent{false, "RTDBQueryRes"};

    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _loading{false};
    std::atomic<double> _progress{0.0};
    IRTDbLoadProgress* _progressInterface = nullptr;  // the loading thread's alone
    os::CMutex _infoLock{"DbGenInfo"};                // the general info's name, read by the loading screen
    GenInfo _info;
};

class CRTDatabaseResponder final : public CRTMsgReceiver {
public:
    static CRTDatabaseResponder& instance();

    /// Joins the communicator as a message receiver.
    void registerReceiver(CRTCommandChannel& channel);
    /// Answers a database query (code 132) with one block on the link of RT channel 1. @return false for other codes
    bool process(const CmdId& id) override;
    /// The answer to a query of the given kind and byte 2, as the block to send. An answer that does not fit its
    /// size, or a query of an unknown kind, gives an empty block.
    std::vector<std::uint8_t> answer(std::uint8_t kind, std::uint8_t b2);
    /// The coordinate range of a part of the own current route; from = to = 0 for an index out of range.
    void partRange(std::uint32_t index, double& from, double& to, bool& last);

private:
    CRTDatabaseResponder() = default;
    std::vector<std::uint8_t> _answer(std::uint8_t kind, std::uint8_t b2);
};

}  // namespace rt
