#!/usr/bin/python3
"""Drives the running program through the accessibility bus, as a screen
reader or another assistive tool would: find controls by their accessible
names, press them, type into fields, and read back what they show."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


def find(root, role, name, timeout=30.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        match = pyatspi.findDescendant(root, lambda a: a is not None and a.getRoleName() == role and a.name == name)
        if match is not None:
            return match
        time.sleep(0.2)
    raise SystemExit(f"no {role} named {name!r}")


def app():
    deadline = time.time() + 30
    while time.time() < deadline:
        for candidate in pyatspi.Registry.getDesktop(0):
            # Named as the desktop names the program, not by its executable.
            if candidate is not None and candidate.name == "Brimvale License Manager":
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


def read_popup(program, button, expected):
    """A right click on the button opens its pop-up help: a screen reader must
    hear of it (the window shown, or the focus on it) and read its text."""
    heard = []

    def listen(event):
        if event.source is not None and event.source.getRoleName() == "tool tip":
            heard.append(event.type)

    kinds = ("object:state-changed:showing", "object:state-changed:focused", "focus:", "object:property-change:accessible-name")
    for kind in kinds:
        pyatspi.Registry.registerEventListener(listen, kind)
    # The program learns of the listeners through the registry a moment
    # later, longer on a loaded machine: a pop-up shown before it did is
    # closed and opened again, a few times at most.
    settle = time.time() + 1
    while time.time() < settle:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.05)
    x, y, width, height = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for attempt in range(4):
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "3"], check=True)
        popup = find(program, "tool tip", expected)
        deadline = time.time() + 5
        while not heard and time.time() < deadline:
            GLib.MainContext.default().iteration(False)
            time.sleep(0.05)
        if heard:
            break
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        deadline = time.time() + 30
        while popup.getState().contains(pyatspi.STATE_SHOWING) and time.time() < deadline:
            time.sleep(0.1)
    for kind in kinds:
        pyatspi.Registry.deregisterEventListener(listen, kind)
    if not heard:
        raise SystemExit("the pop-up appeared without an event a screen reader would speak")
    if not popup.getState().contains(pyatspi.STATE_SHOWING):
        raise SystemExit("the pop-up is not showing")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    return heard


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
    # The pop-up texts of the tool buttons, as the resource script has them.
    heard = read_popup(program, find(program, "push button", "New Project File"),
                       "New Button.\nClick this button to create a new License Project.\nA new project will be created.")
    print("pop-up read through the accessibility bus, announced by", sorted(set(heard)))
    print("driven through the accessibility bus")


if __name__ == "__main__":
    main()
