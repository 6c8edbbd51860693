#!/bin/sh
# Runs the GTK smoke tests on a private X server without a window manager,
# inside a private D-Bus session (so nothing GTK starts outlives the run).
# Exit code 77 means skipped: a tool the tests need is missing.
set -eu
binary=$1
shift
for tool in xvfb-run xauth dbus-run-session xdotool xclip; do
	if ! command -v "$tool" >/dev/null 2>&1; then
		echo "GTK smoke tests skipped: $tool is not installed (scripts/install-deps)"
		exit 77
	fi
done
if [ ! -x /usr/bin/import ]; then
	echo "GTK smoke tests skipped: ImageMagick's import is not installed"
	exit 77
fi
unset QUILLBROOK_DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
# A home of its own: GTK keeps recent files and settings there, and the
# print-to-file printer writes output.pdf into it.
home=$(mktemp -d "${TMPDIR:-/tmp}/quillbrook-gtk-smoke-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home"
# Print to files only, even where a print server runs.
mkdir -p "$home/.config/gtk-3.0"
printf '[Settings]\ngtk-print-backends=file\n' >"$home/.config/gtk-3.0/settings.ini"
# No accessibility bus: it would outlive the run.
export NO_AT_BRIDGE=1
xvfb-run -a -s '-screen 0 1024x768x24 -noreset' dbus-run-session -- "$binary" "$@"
