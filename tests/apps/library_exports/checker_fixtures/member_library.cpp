// The library of the set template: every member of the special records' set, and of the plain records' set `add`
// alone, so that its `size` does not link.
#include "storage/sets.h"

namespace storage {
template class CSpotSet<CSpecial>;
template void CSpotSet<CPlain>::add(const CPlain&);
}  // namespace storage
