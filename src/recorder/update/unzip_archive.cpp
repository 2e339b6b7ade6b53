#include "recorder/update/unzip_archive.h"

#include <iomanip>
#include <iostream>
#include <set>
#include <vector>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "recorder/update/zip_archive.h"

namespace recorder {

namespace {

constexpr std::string_view kStagingSuffix = ".update";

/// Removes a directory with everything below it.
void removeTree(const std::string& directory) {
    for (const std::string& name : platform::fs::list(directory, "*", true)) removeTree(directory + "/" + name);
    for (const std::string& name : platform::fs::list(directory, "*", false))
        platform::fs::removeFile(directory + "/" + name);
    platform::fs::removeDirectory(directory);
}

/// The staging directory of one installation: empty at the start, gone at the end, however that comes.
class Staging {
public:
    explicit Staging(std::string directory) : _directory(std::move(directory)) {
        removeTree(_directory);  // what an interrupted installation left
        if (!platform::fs::makeDirectory(_directory)) throw kernel::Error("cannot make " + _directory);
    }
    ~Staging() { removeTree(_directory); }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const std::string& directory() const { return _directory; }

private:
    std::string _directory;
};

/// A file unpacked and waiting to be renamed into place.
struct StagedFile {
    std::string staged;
    std::string target;
};

/// Replaces the installed files by rename, never by writing over them: a process that maps one keeps the old one.
void install(const std::vector<StagedFile>& files) {
    // Every directory first, so that one that cannot be made (an installed file in its place) stops the
    // installation before any file is replaced.
    for (const StagedFile& file : files) {
        const std::size_t cut = file.target.find_last_of('/');
        if (cut != std::string::npos && !platform::fs::makeDirectory(file.target.substr(0, cut)))
            throw kernel::Error("cannot make the directory of " + file.target);
    }
    for (const StagedFile& file : files) {
        if (platform::fs::exists(file.target)) platform::fs::copyPermissions(file.target, file.staged);
        if (!platform::fs::moveFile(file.staged, file.target, true))
            throw kernel::Error("cannot install " + file.target);
    }
}

}  // namespace

std::string stagingDirectoryOf(std::string_view workingDirectory) {
    std::string directory(workingDirectory);
    while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) directory.pop_back();
    return directory + std::string(kStagingSuffix);
}

std::string _unzip_archive(std::string_view name) {
    std::ostream& out = std::cout;
    out << "_unzip_archive new Zip() " << name << std::endl;
    Zip zip;
    out << "_unzip_archive pZip->openZip " << name << std::endl;
    // Items go where the working directory is now, whatever it becomes meanwhile.
    const std::string root = platform::fs::currentDirectory();
    std::unique_ptr<ZipFile> archive = zip.openZip(name);
    out << "_unzip_archive pZip->openZip Sucess " << name << std::endl;
    if (!archive) {
        const std::string result = "cannot unzip " + std::string(name);
        out << result << std::endl;
        return result;
    }
    try {
        Staging staging(stagingDirectoryOf(root));
        out << "pZipFile->numOfItems() start" << std::endl;
        const int count = archive->numOfItems();
        out << "_unzip_archive numitems= " << count << std::endl;
        std::vector<StagedFile> files;
        std::set<std::string> stagedFiles;  // host paths: names are matched without regard to case
        for (int i = 0; i < count; ++i) {
            out << "_unzip_archive i= " << std::setw(4) << i << '\t';
            ZipEntry entry;
            if (!archive->getZipItem(i, entry)) throw kernel::Error("no such archive item");
            out << "getZipItem ok" << '\t';
            const std::string inside = insidePath(entry.path);
            if (!inside.empty()) {
                const std::string staged = staging.directory() + "/" + inside;
                archive->unzipItem(i, staged);
                // A later item of the same name replaced the staged file, as it would replace an installed one:
                // the file is installed once.
                if (entry.directory)
                    platform::fs::makeDirectory(root + "/" + inside);
                else if (stagedFiles.insert(platform::fs::hostPath(staged)).second)
                    files.push_back({staged, root + "/" + inside});
            }
            out << "unzipItem ok" << std::endl;
        }
        archive->close();
        install(files);
    } catch (const std::exception& e) {
        out << std::endl << "unzip unsuccessfull: " << e.what() << std::endl;
        return std::string("Не удалось распаковать архив"_cp);
    }
    out << std::endl << kUnzipped << std::endl;
    return std::string(kUnzipped);
}

}  // namespace recorder
