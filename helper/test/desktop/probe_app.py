#!/usr/bin/python3
"""Velto Probe: a small GTK 3 application for the helper's desktop tests.

It shows a menu bar, two buttons, a text field, a notebook of two text pages with its tabs hidden
(as editors show a single document), a long list in a scroll area and a canvas, and
appends one JSON line per thing it receives to the file named by VELTO_PROBE_LOG, so tests can
tell what reached it and by which way.
"""
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

APP_ID = "org.velto.Probe"
LOG_PATH = os.environ.get("VELTO_PROBE_LOG")


def report(event, **fields):
    if not LOG_PATH:
        return
    fields["event"] = event
    with open(LOG_PATH, "a", encoding="utf-8") as log:
        log.write(json.dumps(fields, ensure_ascii=False) + "\n")


def accessible_name(widget, name):
    widget.get_accessible().set_name(name)


class ProbeWindow(Gtk.ApplicationWindow):
    def __init__(self, app):
        super().__init__(application=app, title="Velto Probe")
        self.set_default_size(640, 480)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.add(box)
        box.pack_start(self.menu_bar(), False, False, 0)

        buttons = Gtk.Box(spacing=6)
        for label in ("Press Me", "Reset"):
            button = Gtk.Button(label=label)
            button.connect("clicked", lambda b: report("button", label=b.get_label()))
            buttons.pack_start(button, False, False, 0)
        box.pack_start(buttons, False, False, 0)

        self.entry = Gtk.Entry()
        accessible_name(self.entry, "Name")
        self.entry.connect("changed", lambda e: report("text", value=e.get_text()))
        box.pack_start(self.entry, False, False, 0)
        box.pack_start(self.notebook(), False, False, 0)

        rows = Gtk.ListStore(str)
        for n in range(1, 201):
            rows.append([f"Row {n}"])
        view = Gtk.TreeView(model=rows)
        view.append_column(Gtk.TreeViewColumn("Rows", Gtk.CellRendererText(), text=0))
        accessible_name(view, "Rows")
        scroller = Gtk.ScrolledWindow()
        scroller.set_min_content_height(160)
        scroller.add(view)
        scroller.get_vadjustment().connect(
            "value-changed", lambda a: report("scroll", value=a.get_value()))
        box.pack_start(scroller, True, True, 0)

        canvas = Gtk.DrawingArea()
        canvas.set_size_request(300, 120)
        canvas.set_can_focus(True)
        accessible_name(canvas, "Canvas")
        canvas.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.KEY_PRESS_MASK)
        canvas.connect("draw", self.draw_canvas)
        canvas.connect("button-press-event", self.canvas_click)
        canvas.connect("key-press-event", self.canvas_key)
        box.pack_start(canvas, False, False, 0)

    @staticmethod
    def notebook():
        # GTK's element at a point stops at a notebook: its hidden tabs have no extents.
        pages = Gtk.Notebook()
        pages.set_show_tabs(False)
        for name in ("Notes", "Draft"):
            text = Gtk.TextView()
            accessible_name(text, name)
            scroller = Gtk.ScrolledWindow()
            scroller.set_min_content_height(80)
            scroller.add(text)
            pages.append_page(scroller, Gtk.Label(label=name))
        return pages

    def menu_bar(self):
        bar = Gtk.MenuBar()
        for title, items in (("File", ("Open", "Save As…", "Quit")), ("Edit", ("Copy", "Paste"))):
            top = Gtk.MenuItem(label=title)
            menu = Gtk.Menu()
            for label in items:
                item = Gtk.MenuItem(label=label)
                item.connect("activate", self.menu_item)
                menu.append(item)
            top.set_submenu(menu)
            bar.append(top)
        return bar

    def menu_item(self, item):
        report("menu", item=item.get_label())
        if item.get_label() == "Quit":
            self.get_application().quit()

    @staticmethod
    def draw_canvas(widget, cr):
        cr.set_source_rgb(0.1, 0.4, 0.8)
        cr.rectangle(0, 0, widget.get_allocated_width(), widget.get_allocated_height())
        cr.fill()

    @staticmethod
    def canvas_click(widget, event):
        widget.grab_focus()
        origin = widget.get_window().get_origin()
        report("canvas-click", x=event.x, y=event.y, button=event.button,
               root_x=origin.x + event.x, root_y=origin.y + event.y,
               sent=bool(event.send_event))
        return True

    @staticmethod
    def canvas_key(widget, event):
        report("key", name=Gdk.keyval_name(event.keyval), text=event.string,
               sent=bool(event.send_event))
        return True


class ProbeApp(Gtk.Application):
    def __init__(self):
        super().__init__(application_id=APP_ID)

    def do_activate(self):
        window = ProbeWindow(self)
        window.show_all()
        GLib.idle_add(lambda: report("ready", pid=os.getpid()) and False)


if __name__ == "__main__":
    GLib.set_prgname("velto-probe")
    sys.exit(ProbeApp().run(sys.argv[:1]))
