#!/bin/sh
# Runs a command against a real Secret Service of its own: a fresh home, a
# private D-Bus session and a gnome-keyring-daemon whose login keyring is
# created unlocked. Without a display, so that nothing can ever prompt. The
# command fails when the keyring cannot be started.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/qb-keyring-XXXXXX") || exit 1
mkdir -m 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" \
	env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
	dbus-run-session -- sh -c '
		if ! printf testpw | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null; then
			echo "with-keyring: gnome-keyring-daemon did not start" >&2
			exit 1
		fi
		exec "$@"' with-keyring "$@"
status=$?
rm -rf "$home"
exit $status
