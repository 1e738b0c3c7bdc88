#!/usr/bin/python3
"""atspi_press.py ROLE NAME: presses the running program's control (a menu
item, a button) with that role and accessible name through the accessibility
bus, as assistive technology does; the keyboard needs no focus for it."""
import sys

from gi.repository import GLib

from atspi_drive import app, find, press

try:
    press(find(app(), sys.argv[1], sys.argv[2]))
except GLib.GError:
    # A press that opens a modal dialog is answered only when it closes.
    pass
