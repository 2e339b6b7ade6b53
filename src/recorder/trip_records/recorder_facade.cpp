// The recorder's facade over the one registrator.
#include "facades/recorder.h"
#include "recorder/trip_records/registrator.h"

namespace recorder {

void resetCounters() {
    RM::instance().resetCounters();
}
void requestControllerRecord() {
    RM::instance().requestControllerRecord();
}
void requestBhvRecord() {
    RM::instance().requestTailUnitRecord();
}
void requestScheduleRecord() {
    RM::instance().requestScheduleRecord();
}
void requestGroundDataRecord() {
    RM::instance().requestGroundDataRecord();
}
void requestGroundCoachesRecord() {
    RM::instance().requestGroundCoachesRecord();
}
void addSentRtCommand(const RtCommandId& id) {
    RM::instance().onRtCommandSent(id);
}
void addRecvRtCommand(const RtCommandId& id, bool channel2) {
    RM::instance().onRtCommandReceived(id, channel2);
}

void subscribeDriverMessages() {
    RM::instance().subscribeDriverMessages();
}
void subscribeTrainChanges() {
    RM::instance().subscribeTrainChanges();
}
void start() {
    RM::instance().startAll();
}
void setActive(bool on) {
    RM::instance().setActive(on);
}
bool isActive() {
    return RM::instance().isActive();
}
// The log reads the setting at every record, so a change needs nothing more.
void setLogChanged() {}
void stop() {
    RM::instance().stopAll();
}

}  // namespace recorder
