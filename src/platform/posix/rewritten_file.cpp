// A file replaced again and again, on the real machine: each write is the atomic replacement of exactly its bytes,
// whatever padding the reader would accept, and nothing is kept between writes.
//
// Each write creates a new temporary, writes it, flushes it to the disk and renames it over the file, as
// `writeFileAtomic` does, but leaves out the flush of the directory after the rename. What that costs and what it
// does not:
// - A killed writer: the rename is one step of the running kernel, whose view of the files outlives the process, so
//   the file is the old one or the new one, whole. The directory's flush plays no part.
// - A power cut: the new file's bytes are on the disk before its rename. The rename reaches the disk with the file
//   system's next commit (at the latest its periodic one; on a journalling file system the next write's own flush
//   commits it too). Until then the name holds the file that was there before, and nothing has overwritten that file:
//   every write goes to a newly created file, and a file system does not hand out the blocks that a rename freed
//   before that rename is itself on the disk. So a cut leaves one of the records written, whole: the newest, or one
//   written a moment earlier, as a cut a moment earlier would have left. The directory's flush only decided which.
// A spare kept beside the file and exchanged with it by name would not do without that flush: the next write would
// overwrite the very file that the disk may still hold under the name.
#include "platform/detail.h"
#include "platform/files.h"

namespace platform::fs {

struct RewrittenFile::Kept {};

RewrittenFile::RewrittenFile() = default;

RewrittenFile::RewrittenFile(char padding) : _padding(padding) {}

RewrittenFile::~RewrittenFile() = default;

bool RewrittenFile::write(std::string_view path, std::string_view bytes) {
    return detail::replaceFile(path, bytes, detail::RenameFlush::Deferred);
}

void RewrittenFile::release() {}

}  // namespace platform::fs
