#include "kernel/modules/module_holder.h"

#include "kernel/util/cp1251.h"

namespace modules {

CModuleHolder<CModuleObject>& moduleHolder1() {
    static CModuleHolder<CModuleObject> holder;
    return holder;
}

CModuleHolder<CModuleObject>& moduleHolder2() {
    static CModuleHolder<CModuleObject> holder;
    return holder;
}

CModuleHolder<CPlainModuleObject>& moduleHolder3() {
    static CModuleHolder<CPlainModuleObject> holder;
    return holder;
}

CModuleHolder<CModuleObject>& moduleHolder4() {
    static CModuleHolder<CModuleObject> holder;
    return holder;
}

namespace {

template <class Holder>
std::string contribution(const Holder& holder) {
    return holder.isLoaded() ? holder.strDllInfo() : std::string();
}

}  // namespace

std::string connectedModulesText() {
    return std::string("Подключенные модули:\n"_cp) + contribution(moduleHolder1()) + contribution(moduleHolder2()) +
           contribution(moduleHolder3()) + contribution(moduleHolder4());
}

}  // namespace modules
