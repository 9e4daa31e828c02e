// What a function that needs full access shows instead of running. It lives with the toolkit
// because the screens of several folders show it and none of them may depend on another.
#pragma once

namespace kelv::ui {

// Clears the screen, sounds the bell, shows the refusal and waits for one key.
void refusal_screen();

}  // namespace kelv::ui
