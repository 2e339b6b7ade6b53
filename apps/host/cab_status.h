#pragma once
/// Status lines of a cab host in English, from what the library shows: what automatic driving waits for while the
/// train stands, and the cab unit's latest message with its age. No state; any thread.
#include <optional>
#include <string>

#include "host/cab.h"

namespace host {

/// What the brakes keep the train waiting for, from the braking director's text (UTF-8, as
/// `LibraryCab::brakesText` gives it): "отпуск 36!" is "the brakes to release: 36 s of over-charge left";
/// empty where the text tells of no wait (electric braking, nothing under way).
std::string brakesWait(const std::string& directorText);

/// The line under the driving line while automatic driving is on and the train stands: "waiting for the brakes to
/// release: 36 s of over-charge left (отпуск 36!)"; empty otherwise.
std::string waitingLine(bool automatic, bool standing, const std::string& directorText);

/// "message at 3079 s, 12 s ago: Прослед. станцию - Озёрная": the age tells an old refusal from a new one, since
/// the frame keeps its last message until another comes. @param now  program seconds
std::string latestMessageLine(const std::optional<CabMessage>& message, double now);

}  // namespace host
