// The trip recorder is not built yet: no route objects are being recorded, and a GPS fix has nowhere to go. The file
// goes when the recorder comes.
#include "facades/recorder.h"

namespace rwo {

bool isRecording() {
    return false;
}
void onGpsFix() {}

}  // namespace rwo

namespace recorder {

void resetCounters() {}
void requestControllerRecord() {}
void requestBhvRecord() {}
void addSentRtCommand(const RtCommandId&) {}
void addRecvRtCommand(const RtCommandId&, bool) {}

}  // namespace recorder

// No registrator to start or stop.
namespace recorder {
void subscribeDriverMessages() {}
void subscribeTrainChanges() {}
void start() {}
void setActive(bool) {}
bool isActive() {
    return false;
}
void setLogChanged() {}
void stop() {}
}  // namespace recorder
