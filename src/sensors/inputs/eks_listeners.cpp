#include "sensors/inputs/eks_listeners.h"

#include <iostream>

#include "kernel/logs/log_stream.h"
#include "kernel/util/listener_list.h"
#include "sensors/dps/dps_sensor.h"
#include "sensors/signal/alsn_sensor.h"

namespace sensors {

namespace {

util::ListenerList<IEksListener>& registry() {
    static util::ListenerList<IEksListener> listeners;
    return listeners;
}

class EksBroadcaster final : public IEksListener {
public:
    void fullBraking() override {
        std::cout << "Full Braking Listners Updated!!!!!!!!!!" << std::endl;
        registry().notify([](IEksListener& l) { l.fullBraking(); });
    }
    void notify1() override {
        registry().notify([](IEksListener& l) { l.notify1(); });
    }
    void notify2(int value) override {
        registry().notify([value](IEksListener& l) { l.notify2(value); });
    }
    void notify3(bool value) override {
        registry().notify([value](IEksListener& l) { l.notify3(value); });
    }
};

}  // namespace

void registerEksListener(IEksListener* listener) {
    logs::get(logs::App) << "Kelvo EKS Listner Registered" << std::endl;
    registry().add(listener);
}

IEksListener& eksBroadcaster() {
    static EksBroadcaster broadcaster;
    return broadcaster;
}

namespace eks {
alsn::Light light() {
    return theAlsnSensor().light();
}
double v() {
    return theDpsSensor().vSensor();
}
double klubVLim() {
    return 60.0 * (1.0 / 3.6);
}
}  // namespace eks

}  // namespace sensors
