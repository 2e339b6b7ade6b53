// Any sequence of received frames through a node's state filter and dispatch: NMT commands, guarding, heartbeats of
// monitored nodes, SYNC, TIME, remote requests and RPDOs with aligned and bit-field mappings. The node must never send
// what its state forbids, its state must stay a state, and an RPDO it takes must land in its objects bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "canopen/can/ican.h"
#include "canopen/node/cano_stack.h"
#include "canopen/node/canopen_drv.h"
#include "kernel/time/clock.h"
#include "platform/files.h"
#include "temporary_home.h"

namespace {

using namespace canopen;

constexpr const char* kDictionary =
    "1004h\t*\tvar\tu32\tro\t3\tnode\n"
    "1005h\t*\tvar\tu32\trw\t80h\tsync\n"
    "1012h\t*\tvar\tu32\trw\t100h\ttime\n"
    "1017h\t*\tvar\tu16\trw\t100\theartbeat\n"
    "1020h\t*\trecord\t*\t*\t*\tnodes\n1020h\t0\tvar\tu8\trw\t2\tn\n1020h\t1\tvar\tu8\trw\t5\ta\n"
    "1020h\t2\tvar\tu8\trw\t7\tb\n"
    "1200h\t*\trecord\t*\t*\t*\tserver\n1200h\t1\tvar\tu32\trw\t603h\trx\n1200h\t2\tvar\tu32\trw\t583h\ttx\n"
    "2000h\t*\tvar\tu8\trw\t0\tfield3\n2001h\t*\tvar\tu8\trw\t0\tfield5\n2002h\t*\tvar\tu16\trw\t0\tword\n"
    "2003h\t*\tvar\tu32\trw\t0\twide\n2004h\t*\tvar\tbool\trw\t0\tflag\n2005h\t*\tvar\tu8\trw\t0\tpad\n"
    "1400h\t*\trecord\t*\t*\t*\tbits\n1400h\t1\tvar\tu32\trw\t203h\tcob\n1400h\t2\tvar\tu8\trw\t254\ttype\n"
    "1600h\t*\trecord\t*\t*\t*\tmap\n1600h\t0\tvar\tu8\trw\t6\tn\n1600h\t1\tvar\tu32\trw\t20000003h\ta\n"
    "1600h\t2\tvar\tu32\trw\t20010005h\tb\n1600h\t3\tvar\tu32\trw\t20020010h\tc\n"
    "1600h\t4\tvar\tu32\trw\t20030014h\td\n1600h\t5\tvar\tu32\trw\t20040001h\te\n"
    "1600h\t6\tvar\tu32\trw\t20050003h\tf\n"
    "1800h\t*\trecord\t*\t*\t*\tsync\n1800h\t1\tvar\tu32\trw\t183h\tcob\n1800h\t2\tvar\tu8\trw\t2\ttype\n"
    "1a00h\t*\trecord\t*\t*\t*\tmap\n1a00h\t0\tvar\tu8\trw\t2\tn\n1a00h\t1\tvar\tu32\trw\t20020010h\ta\n"
    "1a00h\t2\tvar\tu32\trw\t20030018h\tb\n"
    "1801h\t*\trecord\t*\t*\t*\tremote\n1801h\t1\tvar\tu32\trw\t184h\tcob\n1801h\t2\tvar\tu8\trw\t253\ttype\n"
    "1a01h\t*\ttpdom\t*\t*\t*\tmap\n1a01h\t0\tvar\tu8\trw\t1\tn\n1a01h\t1\tvar\tu16\trw\t0\ta\n"
    "1802h\t*\trecord\t*\t*\t*\tsync remote\n1802h\t1\tvar\tu32\trw\t185h\tcob\n1802h\t2\tvar\tu8\trw\t252\ttype\n"
    "1a02h\t*\ttpdom\t*\t*\t*\tmap\n1a02h\t0\tvar\tu8\trw\t1\tn\n1a02h\t1\tvar\tu8\trw\t0\ta\n";

/// An adapter that checks every frame the node sends against the node's state.
class CheckingCan final : public CWorkingCanAdapter {
public:
    CheckingCan() : CWorkingCanAdapter(CCanSettings{}) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    bool send(const CanObj& frame, int) override {
        if (stack != nullptr && !stack->isAllowed(frame.canid, stack->state())) std::abort();
        if (frame.candata.len > CanData::kMaxLength) std::abort();
        return true;
    }
    void statusText(std::string& text, int, bool) override { text.clear(); }
    void receive(const CanObj& frame) { deliver(frame); }
    CCanoStack* stack = nullptr;
};

std::string dictionaryFile() {
    static const std::string path = [] {
        const std::string p = (fuzz::temporaryHome() / "node.dic").string();
        platform::fs::writeFileAtomic(p, kDictionary);
        os::startClock();
        return p;
    }();
    return path;
}

std::uint32_t readObject(CCanoStack& stack, std::uint32_t index, std::int32_t size) {
    std::uint8_t bytes[4] = {};
    stack.dictionary().read(index, 0, bytes, size, nullptr, dict::DataType::Any, ODSource::Local);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

/// The RPDO on 0x203 took `data`: its six fields, worked from the layout by hand.
void checkUnpacked(CCanoStack& stack, const std::uint8_t* d) {
    const std::uint64_t bits = static_cast<std::uint64_t>(d[0]) | static_cast<std::uint64_t>(d[1]) << 8 |
                               static_cast<std::uint64_t>(d[2]) << 16 | static_cast<std::uint64_t>(d[3]) << 24 |
                               static_cast<std::uint64_t>(d[4]) << 32 | static_cast<std::uint64_t>(d[5]) << 40;
    if (readObject(stack, 0x2000, 1) != (bits & 0x7)) std::abort();
    if (readObject(stack, 0x2001, 1) != ((bits >> 3) & 0x1F)) std::abort();
    if (readObject(stack, 0x2002, 2) != ((bits >> 8) & 0xFFFF)) std::abort();
    if (readObject(stack, 0x2003, 4) != ((bits >> 24) & 0xFFFFF)) std::abort();
    if (readObject(stack, 0x2004, 1) != ((bits >> 44) & 0x1)) std::abort();
    if (readObject(stack, 0x2005, 1) != ((bits >> 45) & 0x7)) std::abort();
}

/// One node for every input, built once: its threads are never started, so every frame is handled here.
struct Node {
    Node() {
        NodeConfig config;
        config.nmtSlave = true;
        config.guardSlave = true;
        config.monitorNodes = true;
        config.bootMaster = true;
        config.syncMode = NodeConfig::kSyncConsumer;
        adapter = new CheckingCan;
        driver = std::make_unique<CCanopenDrv>(adapter, config, NodeIdentity{}, dictionaryFile(), 0, "fuzz", false);
        driver->construct();
        adapter->stack = &driver->stack();
    }
    CheckingCan* adapter;
    std::unique_ptr<CCanopenDrv> driver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Node fixture;
    CCanopenDrv& node = *fixture.driver;
    CheckingCan* adapter = fixture.adapter;
    node.stack().storeState(0);
    // Each frame: identifier (2 bytes, 11 bits), flags (bit 7 remote, low nibble the length), data.
    std::size_t pos = 0;
    while (pos + 3 <= size) {
        CanObj frame;
        frame.canid = (data[pos] | data[pos + 1] << 8) & 0x7FF;
        frame.rtr = (data[pos + 2] & 0x80) != 0;
        const std::size_t length = std::min<std::size_t>(data[pos + 2] & 0x0F, CanData::kMaxLength);
        pos += 3;
        const std::size_t available = std::min(length, size - pos);
        frame.candata.len = static_cast<std::uint8_t>(available);
        std::copy_n(data + pos, available, frame.candata.data);
        pos += available;
        const std::uint32_t before = node.stack().state();
        adapter->receive(frame);
        if (node.stack().state() > 7) std::abort();
        if (before == 6 && frame.canid.id == 0x203 && !frame.rtr && frame.candata.len >= 6)
            checkUnpacked(node.stack(), frame.candata.data);
    }
    return 0;
}
