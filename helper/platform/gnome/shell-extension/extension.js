// What only GNOME Shell knows, for the desktop helper: the windows with their frames, process
// and focus; activating one; the pointer; the clipboard; the monitors. Exported on the session
// bus as org.velto.Helper.Shell; everything else the helper does in its own process.
'use strict';

const { Gio, GLib, Meta, St } = imports.gi;
const Main = imports.ui.main;

const BUS_NAME = 'org.velto.Helper.Shell';
const OBJECT_PATH = '/org/velto/Helper/Shell';
// Raised whenever the interface changes, so that the helper can tell an old copy that the
// shell still runs from the one it installed.
const INTERFACE_VERSION = 2;
const ACTIVATION_RETRIES = 10;
const ACTIVATION_RETRY_MS = 200;

const INTERFACE_XML = `
<node>
  <interface name="org.velto.Helper.Shell">
    <property name="Version" type="u" access="read"/>
    <method name="ListWindows"><arg type="s" direction="out" name="json"/></method>
    <method name="ListMonitors"><arg type="s" direction="out" name="json"/></method>
    <method name="Activate">
      <arg type="t" direction="in" name="id"/>
      <arg type="b" direction="out" name="found"/>
    </method>
    <method name="PointerPosition">
      <arg type="i" direction="out" name="x"/>
      <arg type="i" direction="out" name="y"/>
    </method>
    <method name="ModifierState"><arg type="u" direction="out" name="mask"/></method>
    <method name="GetClipboard"><arg type="s" direction="out" name="text"/></method>
    <method name="SetClipboard"><arg type="s" direction="in" name="text"/></method>
    <method name="ClipboardChangeCount"><arg type="t" direction="out" name="count"/></method>
    <method name="HideOverview"/>
  </interface>
</node>`;

function rectOf(r) {
    return [r.x, r.y, r.width, r.height];
}

// Front to back, as the helper's window list is ordered.
function windowsFrontToBack() {
    const windows = global.get_window_actors().map(actor => actor.get_meta_window());
    return global.display.sort_windows_by_stacking(windows).reverse();
}

function describe(win) {
    const workspace = win.get_workspace();
    const activeWorkspace = global.workspace_manager.get_active_workspace();
    return {
        id: win.get_id(),
        title: win.get_title() || '',
        pid: win.get_pid(),
        wmClass: win.get_wm_class() || '',
        appId: win.get_gtk_application_id() || win.get_sandboxed_app_id() || '',
        frame: rectOf(win.get_frame_rect()),
        buffer: rectOf(win.get_buffer_rect()),
        focused: win.has_focus(),
        minimized: win.minimized,
        onScreen: !win.minimized && !win.is_hidden() &&
            (win.is_on_all_workspaces() || workspace === activeWorkspace),
        normal: win.get_window_type() === Meta.WindowType.NORMAL,
        skipTaskbar: win.is_skip_taskbar(),
        wayland: win.get_client_type() === Meta.WindowClientType.WAYLAND,
    };
}

function findWindow(id) {
    return windowsFrontToBack().find(win => win.get_id() === id);
}

class HelperShell {
    get Version() {
        return INTERFACE_VERSION;
    }

    ListWindows() {
        return JSON.stringify(windowsFrontToBack().map(describe));
    }

    ListMonitors() {
        const display = global.display;
        const monitors = [];
        for (let i = 0; i < display.get_n_monitors(); i++) {
            monitors.push({
                frame: rectOf(display.get_monitor_geometry(i)),
                scale: display.get_monitor_scale(i),
                primary: i === display.get_primary_monitor(),
            });
        }
        return JSON.stringify(monitors);
    }

    Activate(id) {
        const win = findWindow(id);
        if (!win)
            return false;
        this._activate(win, global.display.focus_window, ACTIVATION_RETRIES);
        return true;
    }

    // Mutter sometimes leaves the focus where it was (seen with a GTK 4 window soon after it
    // appeared): while the focus has not moved at all, the activation is tried again.
    _activate(win, focusBefore, retries) {
        this._cancelRetry();
        Main.activateWindow(win, global.display.get_current_time_roundtrip());
        if (win.has_focus() || retries === 0)
            return;
        this._retry = GLib.timeout_add(GLib.PRIORITY_DEFAULT, ACTIVATION_RETRY_MS, () => {
            this._retry = 0;
            if (!win.has_focus() && global.display.focus_window === focusBefore &&
                findWindow(win.get_id()))
                this._activate(win, focusBefore, retries - 1);
            return GLib.SOURCE_REMOVE;
        });
    }

    _cancelRetry() {
        if (this._retry)
            GLib.source_remove(this._retry);
        this._retry = 0;
    }

    PointerPosition() {
        const [x, y] = global.get_pointer();
        return [x, y];
    }

    // Clutter's modifier mask of the seat, which every keyboard shares, virtual ones included.
    ModifierState() {
        const [, , mods] = global.get_pointer();
        return mods;
    }

    GetClipboardAsync(params, invocation) {
        St.Clipboard.get_default().get_text(St.ClipboardType.CLIPBOARD, (clipboard, text) => {
            invocation.return_value(new GLib.Variant('(s)', [text || '']));
        });
    }

    SetClipboard(text) {
        St.Clipboard.get_default().set_text(St.ClipboardType.CLIPBOARD, text);
    }

    // Every change of the clipboard's owner since the extension was enabled, by anyone.
    ClipboardChangeCount() {
        return this._clipboardChanges;
    }

    HideOverview() {
        Main.overview.hide();
    }
}

class Extension {
    enable() {
        this._shell = new HelperShell();
        this._shell._clipboardChanges = 0;
        this._selection = global.display.get_selection();
        this._ownerChangedId = this._selection.connect('owner-changed', (selection, type) => {
            if (type === Meta.SelectionType.SELECTION_CLIPBOARD)
                this._shell._clipboardChanges++;
        });
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this._shell);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        this._shell._cancelRetry();
        this._selection.disconnect(this._ownerChangedId);
        this._selection = null;
        Gio.bus_unown_name(this._nameId);
        this._exported.unexport();
        this._exported = null;
        this._shell = null;
    }
}

function init() {
    return new Extension();
}
