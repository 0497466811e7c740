// The view of GNOME Shell that the desktop scenarios and the soak read
// back, an extension for GNOME Shell 43 and 44 (the old form): only the
// background. The overview is hidden once the shell has started, the top
// bar and the notifications are see-through (the shell shows and hides them
// itself, so hiding them would not last), and the shell takes
// org.gnome.Shell.Eval, through which the soak may ask for a garbage
// collection. Then a file in the runtime folder, chromulet-shell-view, says
// the start-up is over.
const GLib = imports.gi.GLib;
const Main = imports.ui.main;

let startupComplete = 0;

function clearView() {
    Main.overview.hide();
    Main.layoutManager.panelBox.opacity = 0;
    Main.messageTray.opacity = 0;
    Main.messageTray.bannerBlocked = true;
    global.context.unsafe_mode = true;
    GLib.file_set_contents(GLib.build_filenamev([GLib.get_user_runtime_dir(), 'chromulet-shell-view']), 'shown');
}

function init() {
}

function enable() {
    if (Main.layoutManager._startingUp)
        startupComplete = Main.layoutManager.connect('startup-complete', clearView);
    else
        clearView();
}

function disable() {
    if (startupComplete)
        Main.layoutManager.disconnect(startupComplete);
    startupComplete = 0;
    Main.layoutManager.panelBox.opacity = 255;
    Main.messageTray.opacity = 255;
    Main.messageTray.bannerBlocked = false;
}
