#pragma once
/// The empty link: what a channel without a transport holds. It carries nothing and always reports that it has no
/// modem; its start only attaches its dummy message counters, which answer the partner's counter synchronisation
/// with "no counter". Its task is never started.
#include <memory>

#include "facades/rt.h"
#include "kernel/process/process.h"
#include "links/transports/link_base.h"

class CDumbLink final : public CRTLinkBase, public LoopProcess {
public:
    static CDumbLink& instance();

    void start() override;
    void stop() override { terminate(); }
    int status() const override { return kNoModem; }
    Process& process() { return *this; }

protected:
    void code() override;

private:
    CDumbLink();

    std::unique_ptr<rt::CRTLinkCounters> _counters;
    os::CEvent _never;  ///< nobody sets it: the step, should it run, only waits
};
