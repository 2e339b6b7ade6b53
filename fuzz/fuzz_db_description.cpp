// The route database's description files and its part list on any text: the file list of "dbdescr.dat" and
// "dbdescr2.dat" (read, compared with the files on disk and written back), the version in "dbdescr3.dat", and
// "cpdesrs.dat", which names the part files that the description must list. The first byte picks the file, the rest
// is its content. Each is read or refused; none reserves room from a count it read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kernel/settings/paths.h"
#include "kernel/util/file_list.h"
#include "platform/files.h"
#include "storage/loading/database.h"
#include "temporary_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready =
        !fuzz::temporaryHome().empty() && platform::fs::makeDirectory(kernel::getPath(kernel::kPathDatabase));
    if (size == 0 || !ready) return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string directory = kernel::getPath(kernel::kPathDatabase);
    switch (data[0] % 5) {
        case 0: {
            std::istringstream in(file);
            util::CFileList stored;
            in >> stored;
            util::CFileList expected;
            expected.collect({"cpdesrs.dat", "routes.dat"}, directory, stored.header());
            std::ostringstream out;
            out << stored << (expected == stored);
            break;
        }
        case 1:
            platform::fs::writeFileAtomic(directory + "dbdescr.dat", file);
            data_loader::checkDescription();
            break;
        case 2:
            platform::fs::writeFileAtomic(directory + "dbdescr2.dat", file);
            data_loader::checkDescription2();
            break;
        case 3:
            platform::fs::writeFileAtomic(directory + "dbdescr.dat", "1\n1 1 26\n0\n");
            platform::fs::writeFileAtomic(kernel::getPath(kernel::kPathData) + "dbdescr3.dat", file);
            data_loader::checkDescription();
            break;
        default:
            platform::fs::writeFileAtomic(directory + "cpdesrs.dat", file);
            data_loader::getDatabaseFileNames();
            break;
    }
    return 0;
}
