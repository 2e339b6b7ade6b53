// The restart record's rewrite every program second on simulated time, against the write of its bytes alone: the
// atomic replacement that creates and renames a file each time, the rewritten file that exchanges a kept spare, and
// the padded one that the restart record uses, written over in place.
// The files lie where the simulated hosts make their homes, and the record is named as the system names it.
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/temporary_folder.h"
#include "platform/files.h"
#include "system/antizavison.h"

namespace {

/// The program folder of a home of its own, made the working directory as the system's is, and removed again.
class Folder {
public:
    Folder()
        : _path(host::temporaryFolder() / ("kelvo-bench-record-" + std::to_string(::getpid()))),
          _previous(std::filesystem::current_path()) {
        std::filesystem::create_directories(_path);
        std::filesystem::current_path(_path);
    }
    ~Folder() {
        std::filesystem::current_path(_previous);
        std::filesystem::remove_all(_path);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

private:
    std::filesystem::path _path;
    std::filesystem::path _previous;
};

/// The record's path as the system names it: beside the program.
constexpr const char* kRecordPath = ".\\antizavis";

/// The records of a train that runs on, second by second, as the restart record writes them: their lengths vary
/// with their numbers, as the real ones do.
std::vector<std::string> recordTexts() {
    std::vector<std::string> texts;
    for (std::uint32_t second = 0; second < 64; ++second) {
        antizavison::Record record;
        record.rid = 3;
        record.wid = 1;
        record.x = 1000.0 + 16.0 * second;
        record.v = 16.0;
        record.t = 43200.0 + second;
        record.autoDrive = true;
        texts.push_back(antizavison::toFileText(antizavison::pack(record)));
    }
    return texts;
}

/// The bytes alone, into a file kept open: what any rewrite costs at least.
void BM_RecordBytesWritten(benchmark::State& state) {
    const Folder folder;
    const auto texts = recordTexts();
    const int fd = ::open("antizavis", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % texts.size()];
        benchmark::DoNotOptimize(::pwrite(fd, text.data(), text.size(), 0));
    }
    ::close(fd);
}
BENCHMARK(BM_RecordBytesWritten);

void BM_RecordWrittenAtomically(benchmark::State& state) {
    const Folder folder;
    const auto texts = recordTexts();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::fs::writeFileAtomic(kRecordPath, texts[i++ % texts.size()]));
}
BENCHMARK(BM_RecordWrittenAtomically);

void BM_RecordRewritten(benchmark::State& state) {
    const Folder folder;
    const auto texts = recordTexts();
    platform::fs::RewrittenFile file;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(file.write(kRecordPath, texts[i++ % texts.size()]));
}
BENCHMARK(BM_RecordRewritten);

void BM_RecordRewrittenPadded(benchmark::State& state) {
    const Folder folder;
    const auto texts = recordTexts();
    platform::fs::RewrittenFile file(' ');  // as the restart record pads its numbers
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(file.write(kRecordPath, texts[i++ % texts.size()]));
}
BENCHMARK(BM_RecordRewrittenPadded);

}  // namespace
