#pragma once
// A set template exported through its explicit instantiations, one of them with a member of its own.
#include <cstddef>
#include <type_traits>
#include <vector>

#include "kelvo/api.h"

namespace storage {
struct KELVO_API CPlain {
    int value;
};
struct KELVO_API CSpecial {
    int value;
};

template <class T>
class KELVO_API CSpotSet {
public:
    void add(const T& record) { _records.push_back(record); }
    std::size_t size() const { return _records.size(); }
    /// Instantiated for special records alone.
    void special() const requires std::is_same_v<T, CSpecial> {}

protected:
    std::vector<T> _records;
};

extern template class CSpotSet<CPlain>;
extern template class CSpotSet<CSpecial>;
}  // namespace storage
