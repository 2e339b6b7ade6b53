// The ground-data receiver on any sequence of modem messages and data-test steps: each 9 bytes are a selector and
// an 8-byte payload. It must neither crash nor hold a record that no message could make: a limits list of 127 or
// more, a driver name without its terminating zero, a coach list longer than its announced count, a test state or
// answer outside its codes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "groundlink/modem/sim_event_server.h"
#include "groundlink/train_data/sim_data.h"
#include "kernel/diagnostics/sim_data_log.h"
#include "temporary_home.h"

namespace {

using groundlink::SimData;

constexpr std::size_t kStep = 9;

bool isTestState(std::int32_t s) {
    return s == SimData::TS_NONE || s == SimData::TS_FAILED || s == SimData::TS_PASSED || s == SimData::TS_RUNNING;
}

bool isAnswer(std::int32_t a) {
    return a == SimData::TA_STARTED || (a >= SimData::TA_NONE && a <= SimData::TA_EQUAL);
}

void feed(SimData& receiver, std::uint8_t selector, const groundlink::Payload& p) {
    groundlink::CSimEventServer& server = *groundlink::CSimEventServer::instance();
    switch (selector % 12) {
        case 0:
        case 1:
            server.setDriverRecord(groundlink::SimListRecord::fromPayload(p));
            server._informListeners(selector % 12 == 0 ? groundlink::evAsoupDriver : 11);
            break;
        case 2:
            server.setCoachRecord(groundlink::SimListRecord::fromPayload(p));
            server._informListeners(groundlink::evAsoupTrainCoach);
            break;
        case 3:
            server.setLimitsRecord(groundlink::SimListRecord::fromPayload(p));
            server._informListeners(groundlink::evLimits);
            break;
        case 4:
            server.setTrainInfo1(p);
            server._informListeners(groundlink::evAsoupTrainInfo1);
            break;
        case 5:
            server.setTrainInfo2(p);
            server._informListeners(groundlink::evAsoupTrainInfo2);
            break;
        case 6:
            server.setSvltrLoc(p);
            server._informListeners(groundlink::evSvltrLoc);
            break;
        case 7:
            server.setDataStates(p);
            server._informListeners(groundlink::evSchedCommStates);
            break;
        case 8:
            receiver.startDataTest();
            break;
        case 9:
            receiver.stopDataTest();
            break;
        case 10:
            receiver.checkDataTest();
            break;
        default:
            receiver.finishDataTest();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::temporaryHome();
    SimData receiver;
    for (std::size_t at = 0; at + kStep <= size; at += kStep) {
        groundlink::Payload payload{};
        std::memcpy(payload.data(), data + at + 1, payload.size());
        feed(receiver, data[at], payload);
    }
    const groundlink::SimLimits limits = receiver.getLimits();
    if (limits.count < 0 || limits.count >= groundlink::SimLimits::kCapacity) std::abort();
    const groundlink::SimDriverInfo driver = receiver.getDriverInfo();
    if (driver.name.back() != 0 || driver.nameText().size() > 52) std::abort();
    const groundlink::TrainSimCoaches coaches = receiver.getCoaches();
    if (coaches.coaches.size() > 254 || static_cast<std::int32_t>(coaches.coaches.size()) != coaches.Total_coaches)
        std::abort();
    if (!isTestState(receiver.getDataTestState())) std::abort();
    const std::array<std::int32_t, 3> answers = receiver.getTestAnswers();
    if (!std::all_of(answers.begin(), answers.end(), isAnswer)) std::abort();
    (void)receiver.getLocoInfoText();
    // The receiver writes to the simulation-data log, whose process does not run here: its text would pile up.
    LogSimWriter::instance().writeCollected();
    return 0;
}
