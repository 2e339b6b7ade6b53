/*
 * Finishes a built route in a fixed sequence: length, working profile, then the extension by the
 * two configured stretches, with the length logged before and after.
 */
#include "storage/loading/postprocess_data.h"

#include "kernel/logs/log_stream.h"
#include "storage/current/route_db.h"
#include "storage/route/work_devision.h"

namespace data_loader {

void postprocessData(storage::CWorkDevision* route) {
    route->CalcLength();
    // This assignment replaces the whole working profile, so it has to precede the merge and the
    // extension, whose results it would otherwise discard.
    route->chuProfiles() = route->chuProfiles_0();
    if (route->getRouteId().type() != storage::DatabaseId::MpsuId) route->mergePlan2Profile();
    auto& log = logs::get(logs::Stor);
    log << logs::Info << "Extending profile " << route->getLength() << " left " << storage::dataBaselengthPre()
        << " right" << storage::dataBaselengthPost() << std::endl;
    route->extendProfile(storage::dataBaselengthPre(), storage::dataBaselengthPost());
    log << logs::Info << "New length " << route->getLength() << std::endl;
    log << logs::Trace << "Extend profile:" << std::endl;
    for (const storage::CVelLim& limit : route->secAllPermanentVelLims())
        log << logs::Trace << "Vlim " << limit << std::endl;
}

}  // namespace data_loader
