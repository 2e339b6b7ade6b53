#pragma once
/// What the rest of the system does with a CAN link's CANopen node: start and stop, the network state, the PDOs of
/// its dictionary, SDO transfers to other nodes, direct access to the dictionary, and the service screens' texts.
/// The unit drivers hold an `ICanopen` (usually inside their user PDOs) and never see the stack.
///
/// Any thread may call any operation. A TPDO or RPDO is named by its communication index; an index without a PDO
/// throws "No TPDO at index" or "No RPDO at index".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canopen/can/can_types.h"
#include "canopen/can/ican.h"
#include "canopen/dictionary/object_dictionary.h"
#include "canopen/node/cano_nmt.h"
#include "canopen/node/node_state.h"
#include "canopen/pdo/cano_pdo.h"

namespace canopen {

/// SDO transfer types of the driver's SDO operations.
namespace sdo_transfer {
constexpr std::int32_t kExpedited = 0;
constexpr std::int32_t kNormal = 1;
constexpr std::int32_t kBlock = 2;
constexpr std::int32_t kAutoNormal = 3;  ///< "auto-select(normal)"
constexpr std::int32_t kAutoBlock = 4;   ///< "auto-select(block)"
}  // namespace sdo_transfer

/// "expedited", "normal", "block", "auto-select(normal)", "auto-select(block)"; "???" for any other number.
std::string_view sdoTransferTypeName(std::int32_t type);

class ICanopen {
public:
    virtual ~ICanopen() = default;

    virtual void construct() = 0;
    virtual void reinitNmt(const NodeConfig& config) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    /// Stops the node and ends its threads for good, at the program's end; the objects stay for late callers.
    virtual void shutdown() = 0;
    virtual bool isStarted() = 0;

    virtual void putTpdo(std::uint32_t index, const void* data, std::int32_t size,
                         CTPdo::SentCallback callback = nullptr) = 0;
    virtual void writeTpdo(std::uint32_t index, const void* data, std::int32_t size) = 0;
    virtual void readTpdo(std::uint32_t index, void* buffer, std::int32_t size) = 0;
    virtual PdoInfo getTpdoInfo(std::uint32_t index) = 0;
    virtual void waitTpdoSent(std::uint32_t index) = 0;
    virtual bool isTpdoSent(std::uint32_t index) = 0;
    virtual std::int32_t getTpdoSize(std::uint32_t index) = 0;
    virtual void getTpdoIndexes(std::vector<std::uint32_t>& indexes) = 0;

    virtual void subscribeRpdo(std::uint32_t index, IPdoListener* listener) = 0;
    virtual void unsubscribeRpdo(std::uint32_t index, IPdoListener* listener) = 0;
    virtual void requestRpdo(std::uint32_t index) = 0;
    virtual void readRpdo(std::uint32_t index, void* buffer, std::int32_t size) = 0;
    virtual PdoInfo getRpdoInfo(std::uint32_t index) = 0;
    virtual std::int32_t getRpdoSize(std::uint32_t index) = 0;
    virtual void getRpdoIndexes(std::vector<std::uint32_t>& indexes) = 0;
    virtual void addRpdoFilter(const std::vector<std::uint32_t>& cobIds) = 0;
    virtual void clearRpdoFilter() = 0;

    virtual std::uint32_t getNmtState() = 0;

    /// Local accesses to the own dictionary; a dictionary failure is the result code, else 0.
    virtual std::int32_t readEntry(std::uint32_t index, std::uint32_t subIndex, void* buffer, std::int32_t size,
                                   std::int32_t* receivedSize, dict::DataType type) = 0;
    virtual std::int32_t writeEntry(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                                    dict::DataType type) = 0;
    virtual bool checkWriteEntry(std::uint32_t index, std::uint32_t subIndex, std::int32_t size, std::int32_t& error,
                                 dict::DataType type) = 0;
    virtual bool checkReadEntry(std::uint32_t index, std::uint32_t subIndex, std::int32_t& error,
                                dict::DataType type) = 0;
    /// A new "record" entry owned by this driver. Throws "Invalid OD Index", "Duplicated index in OD".
    virtual void createEntry(std::uint32_t index, const std::string& name) = 0;
    /// Sub-index 0 of an index without entry: a new "record" entry on the value; otherwise a new "var" sub-index
    /// object appended to the entry ("Entry index not found" without one). With `owned` the data deletes the value.
    virtual void createSubEntry(std::uint32_t index, std::uint32_t subIndex, const std::string& name, ODValue* value,
                                bool owned) = 0;
    virtual void addEntryListener(std::uint32_t index, std::uint32_t subIndex, IODListener* listener) = 0;
    virtual void removeEntryListener(std::uint32_t index, std::uint32_t subIndex, IODListener* listener) = 0;

    /// Reads an object of another node. Wrong arguments throw "<condition> failed".
    /// @param timeout      s, the transfer's time limit
    /// @param channelWait  s to wait for the node's SDO channel; +infinity without limit
    /// @return 0, a code of the SDO layer, 1 without client SDO entry for the node, 9 when the channel stays busy
    virtual std::int32_t sdoUpload(std::int32_t node, std::int32_t index, std::int32_t subIndex, void* buffer,
                                   std::int32_t bufferSize, std::int32_t* receivedSize, std::int32_t type,
                                   double timeout, double channelWait) = 0;
    virtual std::int32_t sdoUploadRetry(std::int32_t node, std::int32_t index, std::int32_t subIndex, void* buffer,
                                        std::int32_t bufferSize, std::int32_t* receivedSize, std::int32_t type,
                                        double timeout, double channelWait, std::int32_t tries) = 0;
    virtual std::int32_t sdoDownload(std::int32_t node, std::int32_t index, std::int32_t subIndex, const void* data,
                                     std::int32_t size, std::int32_t type, double timeout, double channelWait) = 0;
    virtual std::int32_t sdoDownloadRetry(std::int32_t node, std::int32_t index, std::int32_t subIndex,
                                          const void* data, std::int32_t size, std::int32_t type, double timeout,
                                          double channelWait, std::int32_t tries) = 0;

    /// Program time of the last SYNC seen.
    virtual double getLastSyncTime() = 0;
    /// @param seconds  negative: without limit
    virtual bool waitSync(double seconds) = 0;
    virtual const std::string& getName() = 0;
    virtual ICan* getAdapter() = 0;
    virtual void getNodeList(std::vector<NmtNodeRecord>& nodes) = 0;
    /// 9 for a node the NMT service does not know.
    virtual std::uint32_t getNodeState(std::uint32_t node) = 0;
    virtual void getInfo(std::string& text, int view, int level, bool reset) = 0;
    virtual CanErrorFlags& getAdapterErrors() = 0;
};

}  // namespace canopen
