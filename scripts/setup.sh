#!/usr/bin/env bash
# Installs the Debian packages PelmoPlayer needs, only those that are missing.
#   setup.sh         what building and running need
#   setup.sh --test  also what the tests, fuzzers and benchmarks need
set -euo pipefail

# Build and run: Qt widgets (and its X11 and Wayland platform plugins) for the window, GStreamer for decoding and sound,
# FluidSynth for MIDI (its MIDI file player follows tempo changes; it brings a General MIDI SoundFont), the IPA font that
# stands in for the window's Japanese font, Qt's SVG plugins for the icon and
# Qt's Japanese translations for the file dialogs' own texts.
packages=(
  cmake g++ pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-wayland
  libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-pulseaudio gstreamer1.0-alsa
  gstreamer1.0-tools
  libfluidsynth-dev
  fonts-ipafont-gothic
  libqt6svg6
  qt6-translations-l10n
)
if [[ "${1:-}" == "--test" ]]; then
  # Tests: GoogleTest; Xvfb, xdotool, a window manager (openbox), a Wayland
  # compositor with a headless backend (weston) and Python for the
  # end-to-end tests; PulseAudio for a real sound output that plays
  # nowhere (a null sink); a session bus, playerctl and gdbus for MPRIS;
  # dbus-launch, which a program without a session bus must not start; the
  # desktop-entry and AppStream validators; sox and lame make test media;
  # clang with its runtime builds the fuzz targets; ImageMagick takes the
  # screenshot; util-linux gives setpriv for the permission tests; mpg123
  # is the playback bench's command-line floor; man-db renders the manual
  # page; the AT-SPI buses and pyatspi read the window as a screen reader
  # does; the GTK platform theme shows it on a dark desktop theme; strace
  # makes a file's path stall as a hung network mount does, and FUSE 3 (its
  # library, and fusermount3) serves the device's tests a file that hangs.
  packages+=(libgtest-dev xvfb xauth xdotool openbox weston pulseaudio pulseaudio-utils dbus dbus-x11 playerctl
             libglib2.0-bin desktop-file-utils appstream procps python3 sox lame clang
             libclang-rt-14-dev imagemagick util-linux mpg123 gstreamer1.0-plugins-base-apps man-db
             at-spi2-core python3-pyatspi qt6-gtk-platformtheme strace libfuse3-dev fuse3)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -o DPkg::Lock::Timeout=600
  apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
