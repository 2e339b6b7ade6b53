#pragma once
/// The consistency check of every subsystem: a condition that must hold, reported with its text, file and line.
namespace util {

/// Logs "Runtime check failed: <condition>, file <file>, line <line>" at fatal level in category app, then throws
/// kernel::Error with the failure text (by convention the condition and " failed").
[[noreturn]] void runtimeCheckFailed(const char* condition, const char* file, int line, const char* failure);

}  // namespace util

/// Checks a condition as written: `KELVO_CHECK(!m_sectors.empty());` throws "!m_sectors.empty() failed".
#define KELVO_CHECK(condition) \
    ((condition) ? void() : util::runtimeCheckFailed(#condition, __FILE__, __LINE__, #condition " failed"))
