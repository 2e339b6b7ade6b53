#pragma once
/// The table of the CANopen nodes on one CAN link with their identity (device name, serial number, software and
/// hardware version), read from each node by SDO. It hands a copy to the node information screen and broadcasts the
/// table as 28-byte records through one user TPDO, followed by a record of the system itself and one of its route
/// database: once after start, every hour and whenever the screen asks. Stand mode ("stand.ini") turns it off.
///
/// Threads: the process thread rebuilds, polls and broadcasts; the screen thread calls `getNodes`,
/// `requestRefresh` and `standModeText`. `_mxSynchro` guards `_working` while it is rebuilt, `_published` and
/// `_screenCopy` while they are copied, and `_screenCopy` and `_request` for the screen; only the process thread
/// touches `_working` otherwise. `_standMode` is written once before the thread starts.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/node/icanopen.h"
#include "canopen/pdo/user_pdo.h"
#include "facades/storage.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"

namespace canopen {

/// Reads a text object of another node with retries into a 32-byte buffer; trailing zero bytes are dropped.
/// @return 0 on success (then `text` holds the text), else the result code and `text` is left as it was
std::int32_t sdoReadString(ICanopen& driver, std::int32_t node, std::int32_t index, std::int32_t subIndex,
                           std::string& text, std::int32_t type, double timeout, double channelWait,
                           std::int32_t tries);

/// One node of the table, as the node information screens show it.
struct TNodeInfo {
    using Version = std::array<std::uint8_t, 4>;
    static constexpr Version kNoVersion = {'-', '-', '-', '-'};

    std::uint8_t nodeId = 0;
    std::string deviceName = "--------";
    std::uint32_t serial = 0;
    Version swVersion = kNoVersion;
    Version hwVersion = kNoVersion;
    std::uint32_t state = 9;
    std::uint8_t flags = 0x80;
    std::array<std::uint8_t, 3> spare = {0xFF, 0xFF, 0xFF};
    std::string nmtName = "----";

    /// Nothing could be read from the node.
    bool isUnknown() const;
};

/// One line of the node list file.
struct NodeListEntry {
    std::uint32_t typeCode = 0;
    std::uint32_t nodeId = 0;
    std::string name;
    std::uint32_t selector = 0;
};

class CNodeInfo final : public DiscrProcess {
public:
    static constexpr double kPeriod = 1.0;                // s
    static constexpr double kBroadcastInterval = 3600.0;  // s
    static constexpr double kIdlePause = 5.0;             // s after each step
    static constexpr double kReadPause = 0.5;             // s after each SDO read
    static constexpr double kFramePause = 0.1;            // s after each broadcast frame
    static constexpr double kRecordPause = 0.2;           // s more after each record
    static constexpr std::uint32_t kStackSize = 8192;
    static constexpr std::uint32_t kTpdoIndex = 0x18CF;
    static constexpr std::size_t kRecordSize = 28;
    using Record = std::array<std::uint8_t, kRecordSize>;
    using Frame = std::array<std::uint8_t, 8>;
    using Table = std::map<int, TNodeInfo>;

    /// Reads the node list file ("..\data\id_types_2zi5d.txt").
    CNodeInfo(ICanopen* driver, int priority);
    ~CNodeInfo() override;

    /// Before start: the broadcast clock, the user TPDO's size check, stand mode.
    void init();

    static void setInstance(CNodeInfo* instance);
    static CNodeInfo* instance();

    void getNodes(Table& nodes);
    /// Asks for a poll and a broadcast. @return true
    bool requestRefresh();
    /// In stand mode the screens' text, and `isStand` true; otherwise an empty text and `isStand` untouched.
    void standModeText(std::string& text, bool& isStand) const;

    /// The node list file's entries, from a text: "version_1.0", then (type code hex, node decimal, name, selector).
    static std::vector<NodeListEntry> parseNodeList(std::string_view text);
    /// Four version bytes from a version text: "1.2.3.4" gives 1, 2, 3, 4; parts above 255 fill the rest.
    static TNodeInfo::Version parseVersion(std::string_view text);
    static Record nodeRecord(const TNodeInfo& node, std::uint32_t typeCode);
    static Record systemRecord();
    static Record routeDbRecord(const storage::DbDescription& db);
    /// The record's 4 frames: a frame number, then 7 record bytes.
    static std::array<Frame, 4> frames(const Record& record);

    const std::vector<NodeListEntry>& nodeList() const { return _nodeList; }

protected:
    void code() override;

private:
    void _rebuild();
    void _poll();
    void _broadcast();
    void _sendRecord(const Record& record);

    ICanopen* _driver;
    CUserTpdo<Frame> _nodesTpdo;
    mutable os::CMutex _mxSynchro{"CNodeInfo::mxSynchro"};
    bool _request = true;  ///< guarded by _mxSynchro
    bool _standMode = false;
    bool _sentOnce = false;
    double _lastBroadcast = 0.0;
    Table _working;
    Table _published;
    Table _screenCopy;
    std::vector<NodeListEntry> _nodeList;
};

}  // namespace canopen
