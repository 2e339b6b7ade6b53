#include "kernel/settings/paths.h"

#include <array>

#include "kernel/error.h"
#include "platform/files.h"

namespace kernel {
namespace {

constexpr std::array<std::string_view, 14> kDirectories = {
    ".\\", "..\\data\\", "..\\data\\", "..\\..\\..\\tovuicts\\", "..\\data\\", "..\\langs\\", "..\\langs\\",
    ".\\", "..\\data\\", ".\\",        "..\\data\\sound\\",      ".\\",        ".\\",         "..\\data\\dbcache\\",
};

bool canRead(const std::string& path) {
    platform::fs::File file;
    return file.open(path, platform::fs::File::Mode::Read);
}

}  // namespace

std::string getPath(unsigned kind) {
    if (kind >= kDirectories.size()) throw Error("Directory path not found");
    return std::string(kDirectories[kind]);
}

bool isSwitchFilePresent(std::string_view fileName) {
    return canRead(getPath(kPathSettings).append(fileName));
}

bool isIniPresent(std::string_view name) {
    return canRead(getPath(kPathSettings).append(name).append(".ini"));
}

}  // namespace kernel
