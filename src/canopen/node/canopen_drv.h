#pragma once
/// The CANopen driver of one CAN link: owns the link's stack instance and offers it to the rest of the system as
/// `ICanopen`. SDO transfers run in the caller's thread; transfers to one server node are serialised by that node's
/// busy lock, with the channel wait as the caller's bound.
///
/// Threads: any thread may call any operation. The started event is the only state of the driver itself that
/// changes after construction.
#include <cstdint>
#include <memory>
#include <string>

#include "canopen/node/cano_stack.h"
#include "canopen/node/icanopen.h"
#include "kernel/sync/event.h"

namespace canopen {

class CCanopenDrv final : public ICanopen {
public:
    /// Pauses of the retrying SDO operations, program seconds.
    static constexpr double kRetryPauseShort = 0.1;
    static constexpr double kRetryPauseLong = 0.2;

    /// @param adapter        deleted with the stack unless `sharedAdapter`
    /// @param timerPriority  priority of the stack's service threads
    CCanopenDrv(ICan* adapter, const NodeConfig& config, const NodeIdentity& identity,
                const std::string& dictionaryPath, int timerPriority, const std::string& name, bool sharedAdapter);
    ~CCanopenDrv() override;

    /// Builds the stack's services; a kernel::Error is written with the stack's name on the standard output and
    /// thrown on.
    void construct() override;
    void reinitNmt(const NodeConfig& config) override { _stack->reinitNmt(config); }
    void start() override;
    void stop() override;
    void shutdown() override;
    bool isStarted() override { return _started.test(); }

    void putTpdo(std::uint32_t index, const void* data, std::int32_t size,
                 CTPdo::SentCallback callback = nullptr) override;
    void writeTpdo(std::uint32_t index, const void* data, std::int32_t size) override;
    void readTpdo(std::uint32_t index, void* buffer, std::int32_t size) override;
    PdoInfo getTpdoInfo(std::uint32_t index) override { return _tpdo(index).info(); }
    void waitTpdoSent(std::uint32_t index) override { _tpdo(index).waitSent(); }
    bool isTpdoSent(std::uint32_t index) override { return _tpdo(index).isSent(); }
    std::int32_t getTpdoSize(std::uint32_t index) override { return _tpdo(index).size(); }
    void getTpdoIndexes(std::vector<std::uint32_t>& indexes) override;

    void subscribeRpdo(std::uint32_t index, IPdoListener* listener) override;
    void unsubscribeRpdo(std::uint32_t index, IPdoListener* listener) override;
    void requestRpdo(std::uint32_t index) override { _rpdo(index).request(); }
    void readRpdo(std::uint32_t index, void* buffer, std::int32_t size) override;
    PdoInfo getRpdoInfo(std::uint32_t index) override;
    std::int32_t getRpdoSize(std::uint32_t index) override { return _rpdo(index).size(); }
    void getRpdoIndexes(std::vector<std::uint32_t>& indexes) override;
    void addRpdoFilter(const std::vector<std::uint32_t>& cobIds) override;
    void clearRpdoFilter() override;

    std::uint32_t getNmtState() override { return _stack->state(); }

    std::int32_t readEntry(std::uint32_t index, std::uint32_t subIndex, void* buffer, std::int32_t size,
                           std::int32_t* receivedSize, dict::DataType type) override;
    std::int32_t writeEntry(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                            dict::DataType type) override;
    bool checkWriteEntry(std::uint32_t index, std::uint32_t subIndex, std::int32_t size, std::int32_t& error,
                         dict::DataType type) override;
    bool checkReadEntry(std::uint32_t index, std::uint32_t subIndex, std::int32_t& error, dict::DataType type) override;
    void createEntry(std::uint32_t index, const std::string& name) override;
    void createSubEntry(std::uint32_t index, std::uint32_t subIndex, const std::string& name, ODValue* value,
                        bool owned) override;
    void addEntryListener(std::uint32_t index, std::uint32_t subIndex, IODListener* listener) override;
    void removeEntryListener(std::uint32_t index, std::uint32_t subIndex, IODListener* listener) override;

    std::int32_t sdoUpload(std::int32_t node, std::int32_t index, std::int32_t subIndex, void* buffer,
                           std::int32_t bufferSize, std::int32_t* receivedSize, std::int32_t type, double timeout,
                           double channelWait) override;
    /// A try of 0 or fewer still makes one transfer: the caller gets a result, not an unset code.
    std::int32_t sdoUploadRetry(std::int32_t node, std::int32_t index, std::int32_t subIndex, void* buffer,
                                std::int32_t bufferSize, std::int32_t* receivedSize, std::int32_t type, double timeout,
                                double channelWait, std::int32_t tries) override;
    std::int32_t sdoDownload(std::int32_t node, std::int32_t index, std::int32_t subIndex, const void* data,
                             std::int32_t size, std::int32_t type, double timeout, double channelWait) override;
    std::int32_t sdoDownloadRetry(std::int32_t node, std::int32_t index, std::int32_t subIndex, const void* data,
                                  std::int32_t size, std::int32_t type, double timeout, double channelWait,
                                  std::int32_t tries) override;

    double getLastSyncTime() override;
    bool waitSync(double seconds) override { return _stack->waitSync(seconds); }
    const std::string& getName() override { return _stack->name(); }
    ICan* getAdapter() override { return _stack->adapter(); }
    void getNodeList(std::vector<NmtNodeRecord>& nodes) override;
    std::uint32_t getNodeState(std::uint32_t node) override;
    void getInfo(std::string& text, int view, int level, bool reset) override {
        _stack->info(text, view, level, reset);
    }
    CanErrorFlags& getAdapterErrors() override { return _stack->adapter()->errorFlags(); }

    CCanoStack& stack() { return *_stack; }

private:
    CTPdo& _tpdo(std::uint32_t index) { return _stack->pdo().tpdos().get(index, false); }
    CRPdo& _rpdo(std::uint32_t index) { return _stack->pdo().rpdos().get(index, false); }
    /// Runs a transfer up to `tries` times by the retry rules of its result.
    template <class Transfer>
    std::int32_t _retry(std::int32_t tries, Transfer&& transfer);

    os::CEvent _started{false, "CanopenDrvStarted"};
    std::unique_ptr<CCanoStack> _stack;
};

}  // namespace canopen
