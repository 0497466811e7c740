// The view of GNOME Shell that the desktop scenarios and the soak read
// back, an extension for GNOME Shell 45 and later (an ES module): only the
// background. The overview is hidden once the shell has started, the top
// bar and the notifications are see-through (the shell shows and hides them
// itself, so hiding them would not last), and the shell takes
// org.gnome.Shell.Eval, through which the soak may ask for a garbage
// collection. Then a file in the runtime folder, chromulet-shell-view, says
// the start-up is over.
import GLib from 'gi://GLib';

import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';

export default class SoakView extends Extension {
    enable() {
        this._startupComplete = 0;
        if (Main.layoutManager._startingUp)
            this._startupComplete = Main.layoutManager.connect('startup-complete', () => this._clearView());
        else
            this._clearView();
    }

    disable() {
        if (this._startupComplete)
            Main.layoutManager.disconnect(this._startupComplete);
        this._startupComplete = 0;
        Main.layoutManager.panelBox.opacity = 255;
        Main.messageTray.opacity = 255;
        Main.messageTray.bannerBlocked = false;
    }

    _clearView() {
        Main.overview.hide();
        Main.layoutManager.panelBox.opacity = 0;
        Main.messageTray.opacity = 0;
        Main.messageTray.bannerBlocked = true;
        global.context.unsafe_mode = true;
        GLib.file_set_contents(GLib.build_filenamev([GLib.get_user_runtime_dir(), 'chromulet-shell-view']), 'shown');
    }
}
