#include "storage/records/sets.h"

namespace storage {

CStation* CStationSet::findByCode(int code) {
    for (CStation& s : _records)
        if (stationCodesMatch(s.getECP(), code)) return &s;
    return nullptr;
}

const CStation* CStationSet::findByCode(int code) const {
    for (const CStation& s : _records)
        if (stationCodesMatch(s.getECP(), code)) return &s;
    return nullptr;
}

}  // namespace storage
