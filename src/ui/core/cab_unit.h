#pragma once
/// What the screen framework asks of the cab display unit's frame manager and message frame (the cab display output
/// of ui/cabdisplay): which picture the unit shows, the frame keys, and the message frame for popups that go to the
/// unit. Without a registered frame manager the unit shows the character screen and messages stay on the popup.
/// Any thread; each call takes the frame objects' own locks.
#include <string_view>

namespace ui::cabunit {

/// The unit shows the character screen (not its own picture).
bool isTextScreen();
void showTextScreen();
void showUnitPicture();
void toggleScreen();
/// The next page of the unit's text picture.
void nextPage();
/// The next selectable mode of the unit's picture.
void nextMode(bool forward);

/// Shows a message in the unit's message frame. @param seconds  how long  @param masked  the caption row marked
void showMessage(std::string_view caption, std::string_view text, int seconds, bool masked, bool alternative);
/// Ends a message frame whose time is over; once per step of the user-interface task.
void tickMessage();

}  // namespace ui::cabunit
