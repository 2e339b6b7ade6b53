// A file replaced again and again, on the real machine: each write is the flushed atomic replacement of exactly its
// bytes, whatever padding the reader would accept, and nothing is kept between writes.
#include "platform/files.h"

namespace platform::fs {

struct RewrittenFile::Kept {};

RewrittenFile::RewrittenFile() = default;

RewrittenFile::RewrittenFile(char padding) : _padding(padding) {}

RewrittenFile::~RewrittenFile() = default;

bool RewrittenFile::write(std::string_view path, std::string_view bytes) {
    return writeFileAtomic(path, bytes);
}

void RewrittenFile::release() {}

}  // namespace platform::fs
