// The route-object recording is not built yet: no route objects are being recorded, and a GPS fix has nowhere to go.
// The file goes when it comes.
#include "facades/recorder.h"

namespace rwo {

bool isRecording() {
    return false;
}
void onGpsFix() {}

}  // namespace rwo
