#pragma once

// A keyboard and a mouse on the X server of a display test: key presses and releases typed
// through the server itself (the XTest extension), so they reach whichever window the server gives
// the keyboard focus, a held key repeats as it does for a user, and menu shortcuts act as they do
// for one; the pointer moves and presses its left button as a hand would. The X libraries are loaded at
// run time and their headers stay out, so their macros cannot rename names of the files built
// beside this one.

#include <QPoint>

#include <dlfcn.h>

namespace zb::test {

class XKeyboard {
  public:
    // Key symbols used by the tests.
    static constexpr unsigned long space = 0x0020;
    static constexpr unsigned long right = 0xff53;
    static constexpr unsigned long control = 0xffe3;

    XKeyboard() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        repeatOn_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XAutoRepeatOn"));
        repeatRate_ = reinterpret_cast<int (*)(void*, unsigned, unsigned, unsigned)>(
            dlsym(x11_, "XkbSetAutoRepeatRate"));
        fake_ =
            reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeButtonEvent"));
        inputFocus_ = reinterpret_cast<int (*)(void*, unsigned long*, int*)>(dlsym(x11_, "XGetInputFocus"));
        if (open_ && close_ && sync_ && keycode_ && repeatOn_ && repeatRate_ && fake_ && motion_ && button_ &&
            inputFocus_)
            display_ = open_(nullptr);
        if (!display_) return;
        // Repeats start 120 ms after the press, 40 a second, as a quick user setting would.
        constexpr unsigned useCoreKeyboard = 0x0100;
        repeatOn_(display_);
        repeatRate_(display_, useCoreKeyboard, 120, 25);
        sync_(display_, 0);
    }
    ~XKeyboard() {
        if (display_) close_(display_);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool ready() const { return display_ != nullptr; }
    void key(unsigned long symbol, bool down) {
        fake_(display_, keycode_(display_, symbol), down ? 1 : 0, 0);
        sync_(display_, 0);
    }
    void tap(unsigned long symbol) {
        key(symbol, true);
        key(symbol, false);
    }
    // A key typed with Ctrl held.
    void ctrl(unsigned long symbol) {
        key(control, true);
        tap(symbol);
        key(control, false);
    }
    // The pointer to a point of the screen (without a window manager, the root window's).
    void moveTo(QPoint global) {
        motion_(display_, -1, global.x(), global.y(), 0);
        sync_(display_, 0);
    }
    void button(bool down) {
        button_(display_, 1, down ? 1 : 0, 0);
        sync_(display_, 0);
    }
    void click(QPoint global) {
        moveTo(global);
        button(true);
        button(false);
    }
    // The wheel turned by `notches` over a point of the screen: down (towards the user) for a
    // positive count, up for a negative one.
    void wheel(QPoint global, int notches) {
        moveTo(global);
        const unsigned wheelButton = notches > 0 ? 5 : 4;
        for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
            button_(display_, wheelButton, 1, 0);
            button_(display_, wheelButton, 0, 0);
        }
        sync_(display_, 0);
    }
    // A right-button click, which opens context menus.
    void rightClick(QPoint global) {
        moveTo(global);
        button_(display_, 3, 1, 0);
        sync_(display_, 0);
        button_(display_, 3, 0, 0);
        sync_(display_, 0);
    }

    // The window that has the keyboard focus in the X server's own count (not the program's).
    unsigned long focusedWindow() {
        unsigned long window = 0;
        int revertTo = 0;
        inputFocus_(display_, &window, &revertTo);
        return window;
    }

  private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*repeatOn_)(void*) = nullptr;
    int (*repeatRate_)(void*, unsigned, unsigned, unsigned) = nullptr;
    int (*fake_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
    int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*inputFocus_)(void*, unsigned long*, int*) = nullptr;
};

} // namespace zb::test
