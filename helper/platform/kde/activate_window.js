// Makes the window whose internal id is `veltoArgument` the active one; answers whether it was
// found.
const all = workspace.clientList();
let found = false;
for (let i = 0; i < all.length; i++) {
  if (all[i].internalId.toString() === veltoArgument) {
    if (all[i].minimized) all[i].minimized = false;
    workspace.activeClient = all[i];
    found = true;
  }
}
callDBus(veltoReplyTo, "/org/velto/KWinScript", "org.velto.KWinScript", "reply",
         JSON.stringify(found));
