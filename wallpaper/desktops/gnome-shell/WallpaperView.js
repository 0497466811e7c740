// chromulet-wallpaper's pictures shown by GNOME Shell itself.
//
// The program hands each monitor's picture over the session bus (the name
// BusName, the interface in Interface): a PNG file at the monitor's own
// pixels, named by a file URI. Every background the shell draws (the
// desktop, the overview's workspaces, the unlock dialog) gets, above its own
// picture, a layer showing the monitor's picture; the user's background
// settings are never touched. The layers go when the program that handed the
// pictures leaves the bus, or when this extension is disabled, and the
// shell's own background shows again.
//
// Memory: each monitor keeps two textures, the picture shown and the one
// fading in over it, each filled again in place by the next picture of the
// same size; the decoded pixels are let go of at once. Nothing is kept for a
// picture once another replaced it, whatever the pace.
//
// This file is the body of the extension; the build wraps it into the form
// the shell takes: ES modules from GNOME Shell 45 on, the imports object
// before. The wrapper provides Clutter, Cogl, GdkPixbuf, Gio, GLib, Meta,
// St, System, Main and BackgroundManager.

const BusName = 'io.github.chromulet.Wallpaper.GnomeShell';
const ObjectPath = '/io/github/chromulet/Wallpaper/GnomeShell';
const InterfaceName = 'io.github.chromulet.Wallpaper.GnomeShell1';
const ErrorName = 'io.github.chromulet.Wallpaper.GnomeShell1.Error.Failed';
const Interface = `<node>
  <interface name="${InterfaceName}">
    <method name="Show">
      <arg type="a(ss)" name="pictures" direction="in"/>
      <arg type="d" name="fade_seconds" direction="in"/>
    </method>
    <property name="Version" type="u" access="read"/>
  </interface>
</node>`;

function monitorManager() {
    return global.backend && global.backend.get_monitor_manager
        ? global.backend.get_monitor_manager() : Meta.MonitorManager.get();
}

// A content of `pixbuf`'s pixels; GNOME Shell 46 and later ask for the Cogl
// context.
function newContent(pixbuf, format) {
    const width = pixbuf.get_width(), height = pixbuf.get_height();
    const content = new St.ImageContent({preferred_width: width, preferred_height: height});
    const bytes = pixbuf.read_pixel_bytes();
    if (content.set_bytes.length === 6) {
        const context = global.stage.context.get_backend().get_cogl_context();
        content.set_bytes(context, bytes, format, width, height, pixbuf.get_rowstride());
    } else {
        content.set_bytes(bytes, format, width, height, pixbuf.get_rowstride());
    }
    return content;
}

// One monitor's two pictures: the one in front, shown, and the one behind,
// which the next picture fills and fades in.
class MonitorPictures {
    constructor() {
        this.contents = [null, null];
        this.front = 0;
    }

    // Puts `pixbuf` behind and brings it to the front; gives the index of
    // the content it went into.
    take(pixbuf) {
        const back = this.contents[this.front] ? 1 - this.front : this.front;
        const format = pixbuf.get_has_alpha() ? Cogl.PixelFormat.RGBA_8888 : Cogl.PixelFormat.RGB_888;
        const texture = this.contents[back] ? this.contents[back].get_texture() : null;
        if (texture && texture.get_width() === pixbuf.get_width() &&
            texture.get_height() === pixbuf.get_height()) {
            texture.set_data(format, pixbuf.get_rowstride(), pixbuf.get_pixels(), 0);
            this.contents[back].invalidate();
        } else {
            this.contents[back] = newContent(pixbuf, format);
        }
        this.front = back;
        return back;
    }
}

class WallpaperView {
    constructor() {
        this._monitors = new Map();  // connector -> MonitorPictures
        this._layers = new Map();    // background actor -> its two layers
        this._owner = null;
        this._ownerWatch = 0;
        this._nameId = 0;
        this._exported = null;
        this._createBackgroundActor = null;
        this._collect = 0;
    }

    enable() {
        const view = this;
        const original = BackgroundManager.prototype._createBackgroundActor;
        this._createBackgroundActor = original;
        BackgroundManager.prototype._createBackgroundActor = function () {
            const actor = original.call(this);
            view._cover(actor);
            return actor;
        };
        this._exported = Gio.DBusExportedObject.wrapJSObject(Interface, this);
        this._exported.export(Gio.DBus.session, ObjectPath);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BusName,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        if (this._nameId)
            Gio.bus_unown_name(this._nameId);
        this._nameId = 0;
        if (this._exported)
            this._exported.unexport();
        this._exported = null;
        if (this._createBackgroundActor)
            BackgroundManager.prototype._createBackgroundActor = this._createBackgroundActor;
        this._createBackgroundActor = null;
        this._forget();
        if (this._collect)
            GLib.source_remove(this._collect);
        this._collect = 0;
    }

    get Version() {
        return 1;
    }

    // Show(a(ss) pictures, d fade_seconds): each (connector, file URI) pair
    // a monitor's picture. Every picture is read before any is shown; one
    // that cannot be, or a connector no monitor has, fails the call and
    // nothing changes.
    ShowAsync([pictures, fadeSeconds], invocation) {
        this._read(pictures).then(read => {
            this._watchOwner(invocation.get_sender());
            for (const [connector, pixbuf] of read)
                this._show(connector, pixbuf, fadeSeconds);
            invocation.return_value(null);
        }).catch(error => {
            invocation.return_dbus_error(ErrorName, error.message);
        }).finally(() => this._collectSoon());
    }

    async _read(pictures) {
        const manager = monitorManager();
        const read = [];
        for (const [connector, uri] of pictures) {
            if (manager.get_monitor_for_connector(connector) < 0)
                throw new Error(`no monitor ${connector}`);
            read.push([connector, await this._decode(uri)]);
        }
        return read;
    }

    _decode(uri) {
        return new Promise((resolve, reject) => {
            const file = Gio.File.new_for_uri(uri);
            file.read_async(GLib.PRIORITY_DEFAULT, null, (source, result) => {
                let stream;
                try {
                    stream = source.read_finish(result);
                } catch (e) {
                    reject(new Error(`cannot read ${file.get_parse_name()}: ${e.message}`));
                    return;
                }
                GdkPixbuf.Pixbuf.new_from_stream_async(stream, null, (_, decoded) => {
                    try {
                        resolve(GdkPixbuf.Pixbuf.new_from_stream_finish(decoded));
                    } catch (e) {
                        reject(new Error(`cannot read the picture ${file.get_parse_name()}: ${e.message}`));
                    } finally {
                        stream.close(null);
                    }
                });
            });
        });
    }

    _show(connector, pixbuf, fadeSeconds) {
        if (!this._monitors.has(connector))
            this._monitors.set(connector, new MonitorPictures());
        const pictures = this._monitors.get(connector);
        const shown = pictures.take(pixbuf);
        for (const [actor, layers] of this._layers) {
            if (this._connectorOf(actor) === connector)
                this._bringForward(layers, pictures, shown, fadeSeconds);
        }
        this._coverAll();
    }

    // The connector of the monitor a background actor is drawn for.
    _connectorOf(actor) {
        const monitor = Main.layoutManager.monitors[actor.monitor];
        if (!monitor)
            return null;
        for (const [connector] of this._monitors) {
            if (monitorManager().get_monitor_for_connector(connector) === monitor.index)
                return connector;
        }
        return null;
    }

    _bringForward(layers, pictures, shown, fadeSeconds) {
        const layer = layers[shown], other = layers[1 - shown];
        layer.content = pictures.contents[shown];
        layer.get_parent().set_child_above_sibling(layer, other);
        layer.remove_all_transitions();
        if (fadeSeconds > 0 && other.visible && other.content) {
            layer.opacity = 0;
            layer.show();
            layer.ease({
                opacity: 255,
                duration: Math.round(fadeSeconds * 1000),
                mode: Clutter.AnimationMode.LINEAR,
                onComplete: () => other.hide(),
            });
        } else {
            layer.opacity = 255;
            layer.show();
            other.hide();
        }
    }

    // Every background actor on the stage, and every one the shell makes
    // later, gets its layers.
    _coverAll() {
        const search = [global.stage];
        while (search.length > 0) {
            const actor = search.pop();
            if (actor instanceof Meta.BackgroundActor)
                this._cover(actor);
            else
                search.push(...actor.get_children());
        }
    }

    _cover(actor) {
        if (this._layers.has(actor) || this._monitors.size === 0)
            return;
        const layers = [0, 1].map(() => {
            const layer = new Clutter.Actor({visible: false});
            layer.add_constraint(new Clutter.BindConstraint({
                source: actor, coordinate: Clutter.BindCoordinate.SIZE,
            }));
            // Shown at its own pixels on the desktop, smaller in the overview.
            layer.set_content_scaling_filters(Clutter.ScalingFilter.LINEAR, Clutter.ScalingFilter.NEAREST);
            actor.add_child(layer);
            return layer;
        });
        this._layers.set(actor, layers);
        actor.connect('destroy', () => this._layers.delete(actor));
        const connector = this._connectorOf(actor);
        const pictures = connector ? this._monitors.get(connector) : null;
        if (pictures && pictures.contents[pictures.front])
            this._bringForward(layers, pictures, pictures.front, 0);
    }

    // The program that handed the pictures: once it leaves the bus, its
    // pictures go.
    _watchOwner(sender) {
        if (sender === this._owner)
            return;
        if (this._ownerWatch)
            Gio.bus_unwatch_name(this._ownerWatch);
        this._owner = sender;
        this._ownerWatch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => this._forget());
    }

    _forget() {
        if (this._ownerWatch)
            Gio.bus_unwatch_name(this._ownerWatch);
        this._ownerWatch = 0;
        this._owner = null;
        for (const layers of this._layers.values())
            layers.forEach(layer => layer.destroy());
        this._layers.clear();
        this._monitors.clear();
        this._collectSoon();
    }

    // The decoded pixels and a replaced texture's wrappers are let go of by
    // the JavaScript collector: asked for once the change is done, rather
    // than whenever the shell's next collection comes.
    _collectSoon() {
        if (this._collect)
            return;
        this._collect = GLib.idle_add(GLib.PRIORITY_LOW, () => {
            this._collect = 0;
            System.gc();
            return GLib.SOURCE_REMOVE;
        });
    }
}
