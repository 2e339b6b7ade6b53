// The library of the set template: of the special records' set `add` and `size` but not `special`, whose
// requires-clause it satisfies, and of the plain records' set `add` alone, so that its `size` does not link. The check
// must name both, and never the plain set's `special`, which is not instantiated.
#include "storage/sets.h"

namespace storage {
template void CSpotSet<CSpecial>::add(const CSpecial&);
template std::size_t CSpotSet<CSpecial>::size() const;
template void CSpotSet<CPlain>::add(const CPlain&);
}  // namespace storage
