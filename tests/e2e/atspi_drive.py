#!/usr/bin/python3
"""Drives the running program through the accessibility bus, as a screen
reader or another assistive tool would: find controls by their accessible
names, press them, type into fields, and read back what they show."""
import sys
import time

import pyatspi
from gi.repository import GLib


def find(root, role, name, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        match = pyatspi.findDescendant(root, lambda a: a is not None and a.getRoleName() == role and a.name == name)
        if match is not None:
            return match
        time.sleep(0.2)
    raise SystemExit(f"no {role} named {name!r}")


def app():
    deadline = time.time() + 15
    while time.time() < deadline:
        for candidate in pyatspi.Registry.getDesktop(0):
            if candidate is not None and candidate.name == "brimvale_license_manager":
                return candidate
        time.sleep(0.2)
    raise SystemExit("the program is not on the accessibility bus")


def press(accessible):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Click"):
            action.doAction(i)
            return
    action.doAction(0)


def press_opening_dialog(accessible):
    """A press that opens a modal dialog is answered only when the dialog has
    closed; the dialog is there meanwhile, so the missing reply is expected."""
    try:
        press(accessible)
    except GLib.GError:
        pass


def main():
    pyatspi.setTimeout(1500, 15000)
    program = app()
    press(find(program, "push button", "New Project File"))
    company = find(program, "text", "Company Name")
    company.queryEditableText().setTextContents("Acme Accessible Ltd")
    text = company.queryText()
    shown = text.getText(0, text.characterCount)
    if shown != "Acme Accessible Ltd":
        raise SystemExit(f"the company field shows {shown!r}")
    save = find(program, "push button", "Save License Project")
    if not save.getState().contains(pyatspi.STATE_ENABLED):
        raise SystemExit("Save did not become available after a change")

    press_opening_dialog(find(program, "push button", "Options"))
    find(program, "check box", "Show Tips on Start-Up")
    press(find(program, "push button", "Cancel"))
    print("driven through the accessibility bus")


if __name__ == "__main__":
    main()
