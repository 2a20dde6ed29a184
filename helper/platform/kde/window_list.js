// Hands the helper KWin's windows, front to back, and the desktop's extent.
const stacking = workspace.clientList().slice();
stacking.sort((a, b) => b.stackingOrder - a.stackingOrder);
const windows = [];
for (let i = 0; i < stacking.length; i++) {
  const w = stacking[i];
  if (!(w.normalWindow || w.dialog || w.utility)) continue;
  const frame = w.frameGeometry;
  windows.push({
    id: w.internalId.toString(),
    caption: w.caption,
    pid: w.pid,
    frame: [frame.x, frame.y, frame.width, frame.height],
    active: w.active,
    minimized: w.minimized,
    desktopFile: w.desktopFileName,
    onCurrentDesktop: w.onAllDesktops || w.desktop === workspace.currentDesktop,
    keepAbove: w.keepAbove,
    buffer: [w.bufferGeometry.x, w.bufferGeometry.y, w.bufferGeometry.width,
             w.bufferGeometry.height],
    // X11 clients (through XWayland) have a window id; native Wayland ones have none.
    native: !w.windowId,
  });
}
const screen = workspace.virtualScreenGeometry;
callDBus(veltoReplyTo, "/org/velto/KWinScript", "org.velto.KWinScript", "reply",
         JSON.stringify({windows: windows,
                         screen: [screen.x, screen.y, screen.width, screen.height]}));
