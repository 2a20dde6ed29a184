// Hands the helper where the pointer is, in the desktop's logical pixels.
const at = workspace.cursorPos;
callDBus(veltoReplyTo, "/org/velto/KWinScript", "org.velto.KWinScript", "reply",
         JSON.stringify([at.x, at.y]));
