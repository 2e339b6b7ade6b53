/*
 * Rethrows the exception being handled to sort it by type, and copies its text out before the
 * handler ends.
 */
#include "kernel/error.h"

#include <exception>

namespace kernel {

std::string currentExceptionText(const char* fallback) {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace kernel
