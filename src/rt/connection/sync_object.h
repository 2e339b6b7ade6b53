#pragma once
/// The reset interface of every synchronised object: message counters, synchronised senders and receivers, the
/// managers of synchronised parameters and the communicators. The connection resets every registered object each
/// time it switches to the work mode, from its own task, while it holds its readers-writer lock for writing and no
/// other of its locks; an object takes its own locks inside.
#include "integrator/train/locomotive.h"

namespace rt {

/// What the work mode agreed with the partner.
struct SRTPartner {
    LocoIdent partner;        ///< the partner locomotive
    int protocolVersion = 0;  ///< the version agreed for the work mode
};

class CRTSyncObject {
public:
    virtual ~CRTSyncObject() = default;
    /// The connection entered the work mode with this partner and version.
    virtual void reset(const SRTPartner& partner) = 0;
};

}  // namespace rt
