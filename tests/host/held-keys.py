#!/usr/bin/env python3
"""Prints the X key codes that the display's server counts as held down, one line.

With --release, releases each of them through the XTEST extension as well (the way
xdotool presses keys), so that the server takes the next press of that key as a press.
A key pressed through XTEST whose release was sent to a window that has gone (xdotool's
--window release to a closed window) stays held for the server, which then drops the
next press of that key, whichever program has the focus by then.
"""
import ctypes
import sys


def main():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("held-keys: cannot open the display")
    keymap = ctypes.create_string_buffer(32)
    x11.XQueryKeymap(display, keymap)
    held = [byte * 8 + bit for byte in range(32) for bit in range(8) if keymap.raw[byte] >> bit & 1]
    print(" ".join(str(code) for code in held))
    if "--release" in sys.argv[1:] and held:
        xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        for code in held:
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)
    x11.XCloseDisplay(display)


main()
