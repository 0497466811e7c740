#pragma once
// The commands of chromulet-wallpaper that talk to the one running in the
// session instead of showing pictures: `next`, `previous`, `pause`, `resume`,
// `keep` and `status`.

enum class TWallpaperCommand { None, Next, Previous, Pause, Resume, Keep, Status };
