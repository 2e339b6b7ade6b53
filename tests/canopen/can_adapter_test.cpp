// The adapter layer: settings and bus timing, the factory, delivery to consumers, counters and texts.
#include <vector>

#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/adapters/vora_adapter.h"
#include "canopen/can/ican.h"
#include "kernel/util/cp1251.h"
#include "support/failure.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CanTcpPorts);

namespace canopen {
namespace {

using kelvo::test::failureText;

TEST(CanSettings, GeneralSetupComputesTheBusTiming) {
    CCanSettings settings;
    // The fifth argument is the bus timing code. Code 3 gives the register pair 0x01 and 0x1C
    // checked below.
    settings.setup("TCP", 1, 2, 26, 3, 15);
    EXPECT_EQ(settings.mode, 2);
    EXPECT_EQ(settings.btr0, 0x01);
    EXPECT_EQ(settings.btr1, 0x1C);
    EXPECT_EQ(settings.channel, 2);
    EXPECT_EQ(settings.priority, 15);
    EXPECT_EQ(CCanSettings::calcBusTiming0(0), 0x00);
    EXPECT_EQ(CCanSettings::calcBusTiming1(0), 0x14);
    EXPECT_EQ(CCanSettings::calcBusTiming0(9), 0x31);
    // Codes 0 and 9 are accepted above, and these two values lie just outside them, one on each
    // side.
    for (int code : {10, -1}) {
        CCanSettings bad;
        // The failure text names the function that refused the code. Through setup it is
        // calcBusTiming0, so the first timing value is worked out before the second.
        EXPECT_EQ(failureText([&] { bad.setup("TCP", 1, 0, 26, code, 15); }), "CCanSettings::calcBusTiming0");
        EXPECT_EQ(failureText([&] { CCanSettings::calcBusTiming1(code); }), "CCanSettings::calcBusTiming1");
    }
    CCanSettings off;
    off.setupDisabled();
    EXPECT_EQ(off.mode, 10);
    EXPECT_EQ(off.adapterType, "NO");
    EXPECT_EQ(CCanSettings().name, "unnnamed_can");
}

TEST(CanFactory, AdapterTypesAreExactAndCaseSensitive) {
    // The lambda hands over ownership. In the one-line checks below the adapter is a temporary
    // that lives until its check is done, while the cases that look further keep it in a variable.
    auto make = [](const char* type) {
        CCanSettings settings;
        settings.adapterType = type;
        return ICan::create(settings);
    };
    EXPECT_NE(dynamic_cast<CDisabledCan*>(make("NO").get()), nullptr);
    // An empty type counts as "NO" and gives the disabled adapter, not an error.
    EXPECT_NE(dynamic_cast<CDisabledCan*>(make("").get()), nullptr);
    // Plain "TCP" means a server on this machine. With a colon, the text after it becomes the
    // server address.
    auto local = make("TCP");
    ASSERT_NE(dynamic_cast<CanTcpDriver*>(local.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CanTcpDriver&>(*local).server(), "127.0.0.1");
    auto remote = make("TCP:10.0.0.7");
    ASSERT_NE(dynamic_cast<CanTcpDriver*>(remote.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CanTcpDriver&>(*remote).server(), "10.0.0.7");
    // Near misses must fail and not fall back to a known adapter: other case, a letter after "TCP"
    // where a colon would have to stand, and a trailing space.
    for (const char* unknown : {"no", "TCPX", "tcp", "NO "})
        EXPECT_EQ(failureText([&] { make(unknown); }), "Unknown CAN-adapter type") << unknown;
}

TEST(CanFactory, OnlyOneVoraAdapterAtATime) {
    CCanSettings settings;
    settings.adapterType = "TCPVORA";
    auto first = ICan::create(settings);
    EXPECT_NE(dynamic_cast<VoraAdapter*>(first.get()), nullptr);
    EXPECT_EQ(failureText([&] { ICan::create(settings); }), "Cannot use two VORA adapters");
    // Destroying the first adapter frees the single place. The one created next is a temporary
    // that goes at once, so it does not block a later test.
    first.reset();
    EXPECT_NO_THROW(ICan::create(settings));
}

// A consumer that records the identifiers it receives.
class Consumer final : public IDllConsumer {
public:
    explicit Consumer(CanIdRange range = {}) : _range(range) {}
    void dll_on_candata(const CanObj& frame, const CCanSettings& settings) override {
        ids.push_back(frame.canid.id);
        adapterName = settings.name;
        // The hook runs after the frame is recorded and still inside the adapter's delivery, so a
        // test can change the list of consumers in the middle of a round.
        if (onFrame) onFrame();
    }
    CanIdRange idRange() const override { return _range; }
    std::vector<std::uint32_t> ids;
    std::string adapterName;
    std::function<void()> onFrame;

private:
    CanIdRange _range;
};

// The common parts of an adapter, with delivery open to the test.
class TestAdapter final : public CWorkingCanAdapter {
public:
    // named() is static because it runs before the base class is constructed, when no member of
    // this object can be used yet.
    TestAdapter() : CWorkingCanAdapter(named()) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    bool send(const CanObj& frame, int) override {
        // Sending only counts the frame and reports false, so tests with this adapter look at the
        // counters and not at the result.
        _countSent(frame);
        return false;
    }
    void statusText(std::string& text, int, bool) override { text = "Не поддерживается\n"_cp; }

private:
    static CCanSettings named() {
        CCanSettings settings;
        settings.name = "bus";
        return settings;
    }
};

CanObj frameWithId(std::uint32_t id) {
    CanObj frame;
    frame.canid = CanId(id);
    return frame;
}

TEST(CanDelivery, ConsumersTakeTheirRangeInRegistrationOrder) {
    TestAdapter adapter;
    // Both ends of a range belong to it, so {0x181, 0x181} takes exactly one identifier. A range
    // whose first value lies above its last, such as {0x200, 0x100}, takes nothing.
    Consumer all, one({0x181, 0x181}), none({0x200, 0x100});
    adapter.registerDllConsumer(&all);
    adapter.registerDllConsumer(&one);
    adapter.registerDllConsumer(&none);
    // If the second registration counted, this consumer would record six identifiers below instead
    // of three.
    adapter.registerDllConsumer(&all);  // once only
    for (std::uint32_t id : {0x181u, 0x182u, 0x150u}) adapter.deliver(frameWithId(id));
    EXPECT_EQ(all.ids, (std::vector<std::uint32_t>{0x181, 0x182, 0x150}));
    EXPECT_EQ(one.ids, (std::vector<std::uint32_t>{0x181}));
    EXPECT_TRUE(none.ids.empty());
    EXPECT_EQ(all.adapterName, "bus");
    // Frames are counted once each, however many consumers take them: here three frames led to
    // four deliveries.
    EXPECT_EQ(adapter.framesReceived(), 3u);
}

TEST(CanDelivery, AConsumerRemovedDuringDeliveryGetsNothingMore) {
    TestAdapter adapter;
    Consumer first, second;
    // The removal happens during the first frame, before the second consumer's turn, so delivery
    // has to notice a list that changes under it. With the second frame the hook removes the same
    // consumer again, which must do no harm.
    first.onFrame = [&] { adapter.unregisterDllConsumer(&second); };
    adapter.registerDllConsumer(&first);
    adapter.registerDllConsumer(&second);
    adapter.deliver(frameWithId(1));
    adapter.deliver(frameWithId(2));
    EXPECT_EQ(first.ids.size(), 2u);
    EXPECT_TRUE(second.ids.empty());
}

TEST(CanCounters, EverySendCountsAndTheTrafficTextResets) {
    TestAdapter adapter;
    CanObj remote = frameWithId(0x181);
    // A remote frame counts in the total as well as in its own line, so two sends give 2 and 1 in
    // the text.
    remote.rtr = true;
    adapter.send(frameWithId(0x201), 0);
    adapter.send(remote, 0);
    adapter.deliver(frameWithId(0x181));
    std::string text;
    adapter.trafficText(text, 0, false);
    // The text is compared in code page 1251 and converted to UTF-8 just for the failure message.
    EXPECT_NE(text.find("Передано:2\n  с RTR:1\nПринято:1\n"_cp), std::string::npos) << util::cp1251::toUtf8(text);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // text's beginning.
    EXPECT_EQ(text.rfind("can trafic ", 0), 0u);
    // With the last argument true the counters are cleared before the text is written: the same
    // call already shows zeros.
    adapter.trafficText(text, 0, true);
    EXPECT_NE(text.find("Передано:0\n  с RTR:0\nПринято:0\n--------------------\n"_cp), std::string::npos);
}

TEST(CanDisabled, SendsVanishAsSent) {
    CDisabledCan adapter;
    Consumer consumer;
    adapter.registerDllConsumer(&consumer);
    // The frame goes nowhere, yet the send reports success and is counted, so callers need no
    // special case for a disabled bus.
    EXPECT_TRUE(adapter.send(frameWithId(0x201), 0));
    EXPECT_EQ(adapter.framesSent(), 1u);
    std::string text;
    adapter.statusText(text, 1, false);
    EXPECT_EQ(text, "CAN отключен\n"_cp);
}

TEST(CanErrorFlagsRecord, ReadAndClear) {
    CanErrorFlags flags;
    flags.set(4);
    EXPECT_EQ(flags.get(4), 1);
    // The old value is returned and the flag cleared in one call, so the next read gives 0.
    EXPECT_EQ(flags.getAndClear(4), 1);
    EXPECT_EQ(flags.get(4), 0);
    // Index 4 is valid and 5 is the first one past the end.
    EXPECT_THROW(flags.set(5), std::out_of_range);
}

TEST(CanTcpPorts, FourInterfacesWithTheirDefaults) {
    EXPECT_EQ(canTcpPort(0), 21943);
    EXPECT_EQ(canTcpPort(3), 21946);
    // The defaults are checked before this line because the port is kept outside any adapter and
    // stays changed for the process.
    setCanTcpPort(1, 4000);
    EXPECT_EQ(canTcpPort(1), 4000);
    for (int index : {-1, 4, 255}) {
        EXPECT_EQ(failureText([&] { setCanTcpPort(index, 1); }), "Unknown tcpcan interface index");
        EXPECT_EQ(failureText([&] { canTcpPort(index); }), "Unknown tcpcan interface index");
    }
}

}  // namespace
}  // namespace canopen
