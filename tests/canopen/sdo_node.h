#pragma once
// A node of the system for SDO tests: its dictionary, the SDO service and a CAN over TCP adapter to the test gateway,
// wired as the node's stack wires them. The node is number 3: its server listens on 0x603 and answers on 0x583, and
// its client entry reaches the rig's server node 5 on 0x605 and 0x585.
#include <atomic>
#include <string>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/dictionary_text.h"
#include "canopen/sdo/cano_sdo.h"
#include "canopen/sdo/sdo_download.h"
#include "canopen/sdo/sdo_upload.h"

namespace canopen::test {

inline std::string sdoNodeDictionary() {
    return tabs(
        "1000h|*|var|u32|ro|191h|Device type\n"
        "1004h|*|var|u32|ro|3|Node number\n"
        "1008h|*|var|vs|ro|kelvo|Name\n"
        "1200h|*|sdo|*|*|*|Server SDO\n"
        "1200h|1|var|u32|ro|603h|rx\n"
        "1200h|2|var|u32|ro|583h|tx\n"
        "1280h|*|sdo|*|*|*|Client SDO\n"
        "1280h|1|var|u32|rw|605h|tx\n"
        "1280h|2|var|u32|rw|585h|rx\n"
        "1280h|3|var|u8|rw|5|server\n"
        "2000h|*|var|u32|rw|12345678h|word\n"
        "2001h|*|domain|dmn|rw|x|blob\n"
        "2002h|*|var|u16|rw|0|half\n"
        "2003h|*|var|vs|rw|abc|text\n");
}

class SdoNode final : public ISdoStack, public IDllConsumer {
public:
    explicit SdoNode(std::string dictionary = sdoNodeDictionary()) : _text(std::move(dictionary)) {}
    ~SdoNode() { stop(); }

    /// Loads the dictionary and constructs the service; the gateway's port must be set for channel 0.
    void construct() {
        _dictionary.load(_text);
        sdo.construct();
        adapter.registerDllConsumer(this);
    }
    void start() {
        adapter.start();
        sdo.start();
        _started = true;
    }
    void stop() {
        if (!_started) return;
        _started = false;
        sdo.stop();
        adapter.stop();
        adapter.unregisterDllConsumer(this);
    }

    /// Uploads from the rig's node 5 through the client entry.
    canopen_errors upload(std::uint32_t index, std::uint32_t subIndex, void* buffer, std::int32_t size,
                          std::int32_t* outSize, sdo::TransferKind kind, double timeout = 0.0) {
        const SdoClientEntry entry = sdo.findClient(5);
        CSDOu endpoint(sdo, entry.node, entry.txCobId, entry.rxCobId);
        return endpoint.upload(index, subIndex, buffer, size, outSize, kind, timeout);
    }
    canopen_errors download(std::uint32_t index, std::uint32_t subIndex, const void* data, std::int32_t size,
                            sdo::TransferKind kind, double timeout = 0.0) {
        const SdoClientEntry entry = sdo.findClient(5);
        CSDOd endpoint(sdo, entry.node, entry.txCobId, entry.rxCobId);
        return endpoint.download(index, subIndex, data, size, kind, timeout);
    }

    CObjectDictionary& dictionary() override { return _dictionary; }
    bool send(const CanObj& frame, int flag) override {
        if (refuseSends.load()) return false;
        return adapter.send(frame, flag);
    }
    const std::string& name() const override { return _name; }
    int priority() const override { return 0; }
    void dll_on_candata(const CanObj& frame, const CCanSettings&) override { sdo.onCanFrame(frame); }

    std::atomic<bool> refuseSends{false};

private:
    static CCanSettings _settings() {
        CCanSettings settings;
        settings.name = "sdo-bus";
        settings.adapterType = "TCP";
        return settings;
    }

    std::string _text;
    std::string _name = "tovu:copen";
    bool _started = false;
    CObjectDictionary _dictionary;

public:
    CanTcpDriver adapter{_settings(), "127.0.0.1"};
    CCanoSdo sdo{*this};
};

}  // namespace canopen::test
