#pragma once
// The system-wide hot key. Where the session runs on X11 the key is grabbed on
// the root window (with the NumLock and CapsLock variants, so the key works
// whatever their state); elsewhere (Wayland, offscreen) no global key can be
// had and registration fails quietly.
#include <functional>

namespace ui {

// Registers Ctrl+Shift+comma (or the given X11 keysym with Ctrl+Shift)
// system-wide; the handler receives the id, on the GUI thread, from the event
// loop, once the key and Ctrl and Shift are up again (once per press, however
// long it is held). Returns the id (> 0) or 0 when the key cannot be had (another program
// holds it, no X11). Call on the GUI thread after the QGuiApplication exists.
int register_global_hot_key(std::function<void(int id)> handler, unsigned long keysym = 0x2c /*XK_comma*/);
// Releases the key; an unknown id (0 included) is ignored.
void unregister_global_hot_key(int id);

}  // namespace ui
