#!/usr/bin/env python3
# Prints the keys that the X server of $DISPLAY holds down, by their names, on one line
# (an empty line when none is). With --release, releases each of them through the
# XTEST extension, as xdotool presses keys, and prints the names of those it released.
#
# On the virtual display a key goes down in the server and comes up there only through
# XTEST: a release that xdotool sends to a window as an event of its own (its way once
# the window has lost the focus) leaves the key down. The server then swallows the next press of
# that key as a repeat, and releases it only when it is pressed and released again.
#
#   held-keys.py [--release]
import ctypes
import ctypes.util
import sys


def main():
    release = sys.argv[1:] == ["--release"]
    if sys.argv[1:] and not release:
        sys.exit("usage: held-keys.py [--release]")
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
    x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
    x11.XKeysymToString.restype = ctypes.c_char_p
    x11.XKeysymToString.argtypes = [ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("held-keys.py: cannot open the display")
    keymap = ctypes.create_string_buffer(32)
    x11.XQueryKeymap(display, keymap)
    held = [code for code in range(8, 256) if keymap.raw[code // 8] & (1 << code % 8)]
    if release and held:
        xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        for code in held:
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XSync(display, 0)
    names = []
    for code in held:
        name = x11.XKeysymToString(x11.XkbKeycodeToKeysym(display, code, 0, 0))
        names.append(name.decode() if name else "keycode %d" % code)
    x11.XCloseDisplay(display)
    print(" ".join(names))


main()
