// The route-database transfer on simulated time: the answering side's blocks for the own current route, and the
// requesting side against a scripted partner that acknowledges each query and answers it with a chosen block (the
// own responder's, or a damaged one); the part cache; the repetition of an unanswered query; the route names.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../../links/sync/sync_fixture.h"
#include "facades/rt.h"
#include "facades/storage.h"
#include "kernel/error.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/cp1251.h"
#include "links/sync/route_sync.h"
#include "links/sync/sync_managers.h"
#include "links/transports/link_base.h"
#include "platform/thread.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/route_transfer/route_database.h"
#include "rt/route_transfer/route_manager.h"
#include "storage/cache/dyn_vlims_cache.h"
#include "storage/current/route_db.h"
#include "storage/forms/bit_codec.h"
#include "storage/loading/route_list.h"
#include "storage/records/units.h"
#include "storage/route/work_devision.h"
#include "support/installation.h"
#include "support/own_process.h"
#include "system/antizavison.h"
#include "ui/wizard/stor_loader.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RouteTransfer);
KELVO_TEST_IN_OWN_PROCESS(RouteManager);

namespace {

using Bytes = std::vector<std::uint8_t>;
using rt::CmdId;
using rt::CRTDatabase;
using rt::CRTDatabaseResponder;
using storage::CWorkDevision;
using storage::DatabaseId;
using storage::LoadedRouteId;

constexpr double kPartLength = 2500.0;
constexpr int kParts = 4;

/// A database route of four continuous parts of 2.5 km each, from kilometre 10 on (far enough from 0 for the stretch
/// kept before the route), from a database of 21 April of the given year (2023 by default).
std::unique_ptr<CWorkDevision> fourPartRoute(const std::string& name, std::uint32_t year = 23) {
    DatabaseId db(DatabaseId::Data);
    db.words[1] = 21;
    db.words[2] = 4;
    db.words[3] = year;
    auto wd = std::make_unique<CWorkDevision>();
    wd->setRouteId(LoadedRouteId::fromDataRoute(db, 9, 1));
    wd->setRouteName(name);
    const double end = kParts * kPartLength;
    for (int i = 0; i < kParts; ++i)
        wd->addContPartDescr(
            storage::SContPartDescr(11 + i, i * kPartLength, 10 + 3 * i, 1, (i + 1) * kPartLength, 12 + 3 * i, 6));
    wd->chuProfiles_0().add(storage::CProfilChunk(0, 0));
    wd->chuProfiles_0().add(storage::CProfilChunk(end, 0));
    wd->chuPlans().add(storage::CPlanChunk(0, 0));
    wd->chuPlans().add(storage::CPlanChunk(end, 0));
    wd->secAllPermanentVelLims().add(storage::CVelLim(0, end, 80 / 3.6, 0));
    for (double x : {1000.0, 3000.0, 6000.0, 9000.0}) wd->spoSvetofors().add(storage::CSvetofor(x, 0, 0, ""));
    wd->spoStations().add(storage::CStation(500, std::string("Первая"_cp), 0, 0, true, 1, 100000));
    wd->setSchedule(std::make_unique<storage::CSchedule>(0, 0));
    return wd;
}

class RouteTransfer : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        logs::get(logs::Stor).setThreshold(logs::All);
        rt::setCommunicator(&rt::CRTSlaveCommunicator::instance());
    }
    void TearDown() override {
        rt::setCommunicator(nullptr);
        InstallationFixture::TearDown();
    }

    /// Runs `load` on a thread of its own while the scripted partner serves the queries it sends: each is
    /// acknowledged and, unless `answer` gives no block, answered. Returns how the load ended: "ok", "cancel" or
    /// the text of another error.
    std::string serve(const std::function<void()>& load,
                      const std::function<std::optional<Bytes>(const CmdId&)>& answer, double limit = 600.0) {
        std::string result;
        std::atomic<bool> ended{false};
        platform::Thread loader;
        loader.start(
            [&] {
                try {
                    load();
                    result = "ok";
                } catch (const storage::ECancelConstruction&) {
                    result = "cancel";
                } catch (const std::exception& e) {
                    result = e.what();
                }
                ended = true;
            },
            {"loader"});
        os::CEvent tick;
        const double until = os::time() + limit;
        while (!ended && os::time() < until) {
            rt::SRTMsgToSend msg;
            if (CRTDatabase::instance().getMsgToSend(msg)) {
                queries.push_back(msg.id);
                CRTDatabase::instance().onCommandAcked(msg.id);
                if (const auto block = answer(msg.id))
                    CRTDatabase::instance().onDataBlock(block->data(), static_cast<std::uint32_t>(block->size()));
            }
            tick.waitFor(0.1);
        }
        if (!ended) CRTDatabase::instance().cancel();
        loader.join(-1);
        return result;
    }

    /// The own responder's answer, as a partner with the same route would give it.
    static std::optional<Bytes> own(const CmdId& id) {
        return CRTDatabaseResponder::instance().answer(id.bytes[1], id.bytes[2]);
    }

    int partQueries() const {
        int n = 0;
        for (const CmdId& id : queries) n += id.bytes[1] == rt::rt_dbquery_partwd;
        return n;
    }

    std::vector<CmdId> queries;
};

TEST_F(RouteTransfer, TheGeneralInfoCoversTheRouteWithOnePartPerContinuousPart) {
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    const CRTDatabase::GenInfo info =
        CRTDatabase::scanGenInfo(own(rt::makeCmdId(rt::Cmd::DatabaseRequest, 1, 0, 0)).value());
    EXPECT_EQ(info.routeId, storage::getRouteId());
    EXPECT_EQ(info.routeName, std::string("Северная"_cp));
    ASSERT_EQ(info.parts.size(), 4u);
    ASSERT_EQ(info.partLengths.size(), 4u);
    for (int i = 0; i < kParts; ++i) {
        EXPECT_EQ(info.parts[i].database.type(), DatabaseId::Data);
        EXPECT_EQ(info.parts[i].number, 11 + i);
    }
    // The first part begins at the stretch kept before the route, the last ends where the stretch after it begins.
    double from = 0, to = 0;
    bool last = false;
    CRTDatabaseResponder::instance().partRange(0, from, to, last);
    EXPECT_DOUBLE_EQ(from, storage::kLengthPre);
    EXPECT_FALSE(last);
    CRTDatabaseResponder::instance().partRange(3, from, to, last);
    EXPECT_DOUBLE_EQ(to, storage::dataBaselength() - storage::kLengthPost);
    EXPECT_TRUE(last);
    EXPECT_DOUBLE_EQ(info.partLengths[0] + info.partLengths[1] + info.partLengths[2] + info.partLengths[3],
                     storage::dataBaselength() - storage::kLengthPre - storage::kLengthPost);

    kelvo::test::LogCapture log;
    CRTDatabaseResponder::instance().partRange(4, from, to, last);
    EXPECT_EQ(from, 0.0);
    EXPECT_EQ(to, 0.0);
    EXPECT_NE(log.text().find("[RTDB] Database part 4 out of range"), std::string::npos);

    // A general info whose lists differ is never written: the consistency check reports it.
    CRTDatabase::GenInfo damaged = info;
    damaged.partLengths.pop_back();
    EXPECT_THROW(CRTDatabase::printGenInfo(damaged), kernel::Error);
    EXPECT_NE(log.text().find("Runtime check failed: partLengths.size()==parts.size()"), std::string::npos);
}

TEST_F(RouteTransfer, RouteNameAnswersAndAnswersThatDoNotFit) {
    storage::construct(fourPartRoute(""));
    EXPECT_EQ(own(rt::makeCmdId(rt::Cmd::DatabaseRequest, 3, 0, 0)), Bytes{0x00});
    EXPECT_EQ(own(rt::makeCmdId(rt::Cmd::DatabaseRequest, 7, 0, 0)), Bytes{}) << "an unknown kind";

    // A name longer than a 1024-byte block: the answer is an empty block and the query is still taken.
    storage::construct(fourPartRoute(std::string(1500, 'a')));
    kelvo::test::LogCapture log;
    EXPECT_EQ(own(rt::makeCmdId(rt::Cmd::DatabaseRequest, 3, 0, 0)), Bytes{});
    EXPECT_EQ(own(rt::makeCmdId(rt::Cmd::DatabaseRequest, 1, 0, 0)), Bytes{});
    EXPECT_TRUE(CRTDatabaseResponder::instance().process(rt::makeCmdId(rt::Cmd::DatabaseRequest, 3, 0, 0)));
    EXPECT_FALSE(CRTDatabaseResponder::instance().process(rt::makeCmdId(131, 3, 0, 0)));
    EXPECT_NE(log.text().find("[RTDB] Answer failed: length!"), std::string::npos);
}

TEST_F(RouteTransfer, ThePartnersRouteArrivesPartByPartAndASecondTransferAsksNoPart) {
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    const storage::RouteRef source = storage::getSourceWd();
    CWorkDevision first;
    kelvo::test::LogCapture log;
    EXPECT_EQ(serve([&] { CRTDatabase::instance().loadRoute(first, nullptr); }, own), "ok");
    EXPECT_EQ(partQueries(), kParts);
    EXPECT_EQ(first.getRouteId(), storage::getRouteId());
    EXPECT_EQ(first.getRouteName(), std::string("Северная"_cp));
    EXPECT_EQ(first.spoSvetofors().size(), source->spoSvetofors().size());
    EXPECT_EQ(first.spoStations().size(), source->spoStations().size());
    EXPECT_DOUBLE_EQ(first.getXEnd(), storage::dataBaselength() - storage::kLengthPre - storage::kLengthPost);
    EXPECT_DOUBLE_EQ(CRTDatabase::instance().progress(), 1.0);
    EXPECT_EQ(CRTDatabase::instance().loadingRouteName(), "") << "nothing is loading any more";
    // The progress of four equal parts: 5-28 %, 28-52 %, 52-76 %, 76-100 %.
    EXPECT_NE(log.text().find("Loading part 0 (5% - 28%)"), std::string::npos);
    EXPECT_NE(log.text().find("Loading part 3 (76% - 100%)"), std::string::npos);
    for (int i = 0; i < kParts; ++i)
        EXPECT_TRUE(std::filesystem::exists(dataDir() / "dbcache" / ("23_04_21_" + std::to_string(11 + i) + ".dat")))
            << "part " << i;

    queries.clear();
    CWorkDevision second;
    EXPECT_EQ(serve([&] { CRTDatabase::instance().loadRoute(second, nullptr); }, own), "ok");
    EXPECT_EQ(partQueries(), 0);
    EXPECT_EQ(queries.size(), 1u) << "only the general info";
    EXPECT_EQ(second.spoSvetofors().size(), first.spoSvetofors().size());
    EXPECT_DOUBLE_EQ(second.getXEnd(), first.getXEnd());
}

// A damaged or empty general info is asked for three times and then the load gives up, reserving nothing.
TEST_F(RouteTransfer, ABadGeneralInfoIsRetriedThenTheLoadIsCancelled) {
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    const auto huge = [](const CmdId&) -> std::optional<Bytes> {
        Bytes bytes(64, 0);
        util::bitstream bs{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
        storage::getRouteId().print(bs);
        storage::printString(bs, "x");
        storage::printVarUInt(bs, 0xFFFFFFFFu);
        bytes.resize(bs.filledBytes());
        return bytes;
    };
    const auto none = [](const CmdId&) -> std::optional<Bytes> {
        CRTDatabase::GenInfo info;
        return CRTDatabase::printGenInfo(info);
    };
    for (const auto& answer : {std::function<std::optional<Bytes>(const CmdId&)>(huge),
                               std::function<std::optional<Bytes>(const CmdId&)>(none)}) {
        queries.clear();
        kelvo::test::LogCapture log;
        CWorkDevision route;
        EXPECT_EQ(serve([&] { CRTDatabase::instance().loadRoute(route, nullptr); }, answer), "cancel");
        EXPECT_EQ(queries.size(), 3u);
        int retries = 0;
        for (const auto& line : log.lines())
            retries += line.find("[RTDB] geninfo bad, retry load") != std::string::npos;
        EXPECT_EQ(retries, 3);
        EXPECT_NE(log.text().find("[RTDB] geninfo bad, stopping load"), std::string::npos);
    }
}

// A part answer of another route ends the load; three answers of another part end it too; the loading name is gone
// either way.
TEST_F(RouteTransfer, WrongPartAnswersEndTheLoad) {
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    struct Case {
        const char* what;
        std::function<std::optional<Bytes>(const CmdId&)> answer;
        const char* line;
    };
    const auto otherIndex = [](const CmdId& id) -> std::optional<Bytes> {
        return own(id.bytes[1] == rt::rt_dbquery_partwd ? rt::makeCmdId(rt::Cmd::DatabaseRequest, 2, id.bytes[2] + 1, 0)
                                                        : id);
    };
    const auto otherRoute = [](const CmdId& id) -> std::optional<Bytes> {
        Bytes bytes = own(id).value();
        if (id.bytes[1] == rt::rt_dbquery_partwd) {
            util::bitstream bs{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
            LoadedRouteId other = storage::getRouteId();
            other.words[6] += 1;  // the route number, in the same bits
            other.print(bs);
        }
        return bytes;
    };
    const Case cases[] = {
        {"another index", otherIndex, "[RTDB] Stop repeat query"},
        {"another route", otherRoute, "[RTDB] Remote route changed while loading it"},
    };
    for (const Case& c : cases) {
        kelvo::test::LogCapture log;
        queries.clear();
        CWorkDevision route;
        EXPECT_EQ(serve([&] { CRTDatabase::instance().loadRoute(route, nullptr); }, c.answer), "cancel") << c.what;
        EXPECT_NE(log.text().find(c.line), std::string::npos) << c.what;
        EXPECT_EQ(CRTDatabase::instance().loadingRouteName(), "") << c.what;
    }
}

TEST_F(RouteTransfer, AnUnansweredQueryGoesAgainTenSecondsAfterItsAcknowledgement) {
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    std::vector<double> sent;
    const auto late = [&](const CmdId& id) -> std::optional<Bytes> {
        sent.push_back(os::time());
        if (sent.size() < 3) return std::nullopt;
        return own(id);
    };
    std::string name;
    EXPECT_EQ(serve([&] { name = CRTDatabase::instance().loadRouteName(nullptr); }, late), "ok");
    EXPECT_EQ(name, std::string("Северная"_cp));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NEAR(sent[1] - sent[0], CRTDatabase::kRepeatAfter, 0.2);
    EXPECT_NEAR(sent[2] - sent[1], CRTDatabase::kRepeatAfter, 0.2);
}

TEST_F(RouteTransfer, ACancelEndsAQueryAndADataBlockWithoutQueryIsDropped) {
    kelvo::test::LogCapture log;
    const Bytes block{1, 2, 3};
    CRTDatabase::instance().onDataBlock(block.data(), 3);
    EXPECT_NE(log.text().find("[RTDB] Data received without query"), std::string::npos);

    EXPECT_EQ(serve([&] { CRTDatabase::instance().loadRouteName(nullptr); },
                    [](const CmdId&) -> std::optional<Bytes> {
                        CRTDatabase::instance().cancel();
                        return std::nullopt;
                    }),
              "cancel");

    // Without a communicator there is no partner to ask.
    rt::setCommunicator(nullptr);
    CWorkDevision route;
    EXPECT_THROW(CRTDatabase::instance().loadRoute(route, nullptr), storage::ECancelConstruction);
}

// One query at a time: a second one is turned away as a cancel instead of returning with nothing to read.
TEST_F(RouteTransfer, ASecondQueryWhileOneIsPendingIsTurnedAway) {
    kelvo::test::LogCapture log;
    bool refused = false;
    EXPECT_EQ(serve([&] { CRTDatabase::instance().loadRouteName(nullptr); },
                    [&](const CmdId&) -> std::optional<Bytes> {
                        try {
                            CRTDatabase::instance().query(rt::rt_dbquery_name, 0, 0, 0.0, 1.0);
                        } catch (const storage::ECancelConstruction&) {
                            refused = true;
                        }
                        CRTDatabase::instance().cancel();
                        return std::nullopt;
                    }),
              "cancel");
    EXPECT_TRUE(refused);
    EXPECT_NE(log.text().find("[RTDB] Double query"), std::string::npos);
}

// A block of an earlier query still arriving: the new query looks once a second until it is through, also after a
// cancel that came while nothing was loading.
TEST_F(RouteTransfer, AQueryWaitsForABlockStillArrivingOnceASecond) {
    class ReceivingLink final : public CRTLinkBase {
    public:
        ReceivingLink() : CRTLinkBase("receiving") {}
        bool isReceivingBlock() const override { return os::time() < until; }
        double until = 0.0;
    } link;
    rt::CRTSlaveCommunicator::instance().setChannelLink(link, 1);
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    CRTDatabase::instance().cancel();  // the driver's cancel key, with nothing loading

    kelvo::test::LogCapture log;
    link.until = os::time() + 2.5;
    std::string name;
    EXPECT_EQ(serve([&] { name = CRTDatabase::instance().loadRouteName(nullptr); }, own), "ok");
    EXPECT_EQ(name, std::string("Северная"_cp));
    int waits = 0;
    for (const auto& line : log.lines())
        waits += line.find("[RTDB] Waiting for previous request finished") != std::string::npos;
    EXPECT_EQ(waits, 3) << "at 0, 1 and 2 s";
    rt::CRTSlaveCommunicator::instance().setChannelLink(rt::emptyLink(), 1);
}

// The route database's loader for routes of the other locomotive goes through the transfer.
TEST_F(RouteTransfer, ARouteOfTheOtherLocomotiveIsReadThroughTheTransfer) {
    storage::construct(fourPartRoute(std::string("Северная"_cp)));
    storage::RouteListItem item;
    item.source = storage::RouteListItem::Remote;
    std::unique_ptr<CWorkDevision> route;
    EXPECT_EQ(serve([&] { route = storage::readRoute(item); }, own), "ok");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->getRouteId(), storage::getRouteId());
    EXPECT_EQ(route->spoSvetofors().size(), 4u);
}

TEST_F(RouteTransfer, TheManagerReportsProgressAndKeepsThePartnersRouteName) {
    rt::CRtRouteMgr& manager = rt::CRtRouteMgr::instance();
    EXPECT_TRUE(manager.onLoadProgress(0.504));
    std::int32_t state = 0, detail = 0;
    manager.getState(state, detail);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(detail, 50);
    EXPECT_EQ(manager.getStatusText(), std::string("синх базы 50%"_cp));

    {
        kelvo::test::LogCapture log;
        rt::setRouteCheck(false);
        EXPECT_FALSE(manager.onLoadProgress(0.6)) << "a transfer stops when the route check is switched off";
        rt::setRouteCheck(true);
        EXPECT_NE(log.text().find("[dbldr] rtRouteCheck disabled"), std::string::npos);
    }
    manager.setStatus("", 0, 0);

    storage::RouteListItem item;
    std::string name;
    manager.setRemoteRouteName(std::string("Северная"_cp));
    EXPECT_EQ(kernel::mainSettings().getString("RT", "RemoteRouteName", ""), std::string("Северная"_cp));
    ASSERT_TRUE(rt::masterRoute(item, name));
    EXPECT_EQ(item.source, storage::RouteListItem::Remote);
    EXPECT_EQ(name, std::string("Северная"_cp));
    manager.setRemoteRouteName("");
    EXPECT_FALSE(rt::masterRoute(item, name));
    rt::waitRouteManagerIdle();  // at once while the manager does not work
}

// The driver's choice goes first: a manager that waits for the partner lets the wizard's loader through at once,
// not at its next look at the link.
TEST_F(RouteTransfer, ARouteChosenInTheWizardWhileTheLinkIsDownLoadsAtOnce) {
    rt::CRtRouteMgr& manager = rt::CRtRouteMgr::instance();
    manager.start();
    struct Stop {
        ~Stop() { rt::CRtRouteMgr::instance().shutdown(); }
    } stop;
    manager.onRemoteRouteChanged();  // a check begins, and waits for the work mode
    os::delay(1.0);

    ui::StorLoader& loader = ui::StorLoader::instance();
    storage::RouteListItem item;
    item.source = storage::RouteListItem::NotChosen;
    const double chosen = os::time();
    ASSERT_TRUE(loader.load(item, false));
    loader.waitFinished();
    EXPECT_LT(os::time() - chosen, 0.5);
    EXPECT_TRUE(loader.succeeded());
    loader.join(-1.0);
}

/// The slave's remote route manager against a scripted master. The master's route (four parts, from a database of
/// 2024) is known by its identity, which the route synchronisation receives, and by the answers that its responder
/// gave while it was current; the slave's own route database then holds the own route.
class RouteManager : public kelvo::test::SyncFixture {
protected:
    /// Channel 1's link: it carries data blocks (the null modem from protocol 8 on).
    class DataLink final : public CRTLinkBase {
    public:
        DataLink() : CRTLinkBase("data") {}
        bool supportsDataBlocks() const override { return true; }
    };

    void SetUp() override {
        SyncFixture::SetUp();
        logs::get(logs::Stor).setThreshold(logs::All);
        workMode(10, rt::Role::Slave);
        auto& slave = rt::CRTSlaveCommunicator::instance();
        rt::setCommunicator(&slave);
        slave.setChannelLink(link, 1);
        links::CRTRouteSync::instance().registerUnit(slave);
        links::CSyncRecvMgr::instance().reset({});
    }
    void TearDown() override {
        rt::CRtRouteMgr::instance().shutdown();
        rt::CRTSlaveCommunicator::instance().setChannelLink(rt::emptyLink(), 1);
        rt::setCommunicator(nullptr);
        storage::destroy();
        SyncFixture::TearDown();
    }

    void masterHas(const std::string& name) {
        storage::construct(fourPartRoute(name, 24));
        masterRoute = storage::getRouteId();
        auto& responder = CRTDatabaseResponder::instance();
        for (const std::uint8_t kind : {rt::rt_dbquery_geninfo, rt::rt_dbquery_name})
            answers[{kind, 0}] = responder.answer(kind, 0);
        for (std::uint8_t i = 0; i < kParts; ++i) answers[{rt::rt_dbquery_partwd, i}] = responder.answer(2, i);
    }
    /// The master's identity arrives (and wakes the manager when it is new).
    void sendIdentity() const {
        using links::CRTRouteSender;
        for (const CmdId& id : CRTRouteSender::commandsOf(CRTRouteSender::identityBlock(masterRoute)))
            ASSERT_TRUE(links::CRTRouteSync::instance().process(id)) << id;
    }
    /// Plays the master for a while: every database query acknowledged and answered, the identity sent again
    /// whenever the slave asks for it.
    void serveFor(double seconds) {
        os::CEvent tick;
        for (const double until = os::time() + seconds; os::time() < until; tick.waitFor(0.1)) {
            rt::SRTMsgToSend msg;
            if (CRTDatabase::instance().getMsgToSend(msg)) {
                CRTDatabase::instance().onCommandAcked(msg.id);
                const Bytes& block = answers.at({msg.id.bytes[1], msg.id.bytes[2]});
                CRTDatabase::instance().onDataBlock(block.data(), static_cast<std::uint32_t>(block.size()));
            }
            if (links::recvmgr::isNeeded(links::CRTRouteSender::kParam.id)) sendIdentity();
        }
    }
    /// The master has a route of that name, the slave its own of the name "Северная"; the manager runs against the
    /// master for a while.
    void runWithMastersRoute(const std::string& name, double seconds) {
        masterHas(name);
        storage::construct(fourPartRoute(std::string("Северная"_cp)));
        rt::CRtRouteMgr::instance().start();
        sendIdentity();
        serveFor(seconds);
    }
    /// The restart record as the recovery would find it now.
    static antizavison::Record restartRecord() {
        antizavison::start();
        os::delay(1.5);
        antizavison::stop();
        return antizavison::readRecord();
    }
    /// The route that "wd.swp" holds, as the recovery reads it.
    std::unique_ptr<CWorkDevision> routeFile() const {
        auto route = std::make_unique<CWorkDevision>();
        std::istringstream in(contentOf("data/wd.swp"));
        route->scan(in);
        return in.fail() ? nullptr : std::move(route);
    }

    DataLink link;
    LoadedRouteId masterRoute;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> answers;
};

TEST_F(RouteManager, TheMastersRouteOfTheSameNameIsFetchedSwitchedToAndKeptForARestart) {
    runWithMastersRoute(std::string("Северная"_cp), 30.0);

    EXPECT_EQ(storage::getRouteId(), masterRoute);
    EXPECT_NE(log.text().find("[dbldr] Switching to route from remote loco: "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("[dbldr] Route loaded successfully"), std::string::npos);
    const auto file = routeFile();
    ASSERT_TRUE(file) << "wd.swp holds the route in its text form";
    EXPECT_EQ(file->getRouteId(), masterRoute);
    EXPECT_EQ(file->spoSvetofors().size(), 4u);
    const antizavison::Record record = restartRecord();
    EXPECT_NE(record.rid, 0u) << "the other locomotive is the route's source";
    EXPECT_EQ(record.wid, 1u);
    std::int32_t state = -1, detail = -1;
    rt::CRtRouteMgr::instance().getState(state, detail);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(rt::CRtRouteMgr::instance().getStatusText(), "");
}

// Without its file a restart could not restore the route: the record names no source, the switch still happens.
TEST_F(RouteManager, ARouteFileThatCannotBeWrittenLeavesTheRestartRecordWithoutRoute) {
    kernel::clearFileFaults();
    put("data/wd.swp/blocked", "");
    runWithMastersRoute(std::string("Северная"_cp), 30.0);

    EXPECT_EQ(storage::getRouteId(), masterRoute);
    EXPECT_NE(log.text().find("[dbldr] Can't write wd.swp"), std::string::npos) << log.text();
    EXPECT_EQ(restartRecord().rid, 0u);
    ASSERT_EQ(kernel::failingWrites().size(), 1u) << "the driver's screen names the file";
}

TEST_F(RouteManager, AnotherRouteNameAsksTheDriverEveryThirtySecondsAndLoadsNothing) {
    runWithMastersRoute(std::string("Южная"_cp), 5.0);

    const auto first = ui::latestUnitMessage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->caption, std::string("Смените маршрут!"_cp));
    EXPECT_EQ(first->text, std::string("Маршрут не соотв. маршруту ведущего Южная"_cp));
    EXPECT_NE(log.text().find("[dbldr] Remote route name different: \"" + std::string("Северная"_cp) + "\" and \"" +
                              std::string("Южная"_cp) + "\""),
              std::string::npos);
    serveFor(61.0);
    EXPECT_NEAR(ui::latestUnitMessage()->time - first->time, 60.0, 0.5) << "shown again twice";
    std::int32_t state = 0, detail = 0;
    rt::CRtRouteMgr::instance().getState(state, detail);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(rt::CRtRouteMgr::instance().getRemoteRouteName(), std::string("Южная"_cp));
    EXPECT_FALSE(storage::getRouteId() == masterRoute) << "nothing loaded";
    rt::waitRouteManagerIdle();  // the driver may load a route meanwhile
}

TEST(RouteNames, BlanksTabsAndLetterCaseDoNotMatter) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"Северная", "северная", true},      {"Север ная", "\tСЕВЕРНАЯ ", true},
        {"Северная-1", "Северная 1", false}, {"", " ", true},
        {"Северная", "Северна", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::CRtRouteMgr::isSameRouteName(util::cp1251::fromUtf8(c.a), util::cp1251::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
}

}  // namespace
