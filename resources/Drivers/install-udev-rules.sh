#!/bin/sh
# Installs the tablet udev rules next to this script and applies them to devices
# already attached. Run as root (the program starts it through pkexec).
set -e
here="$(dirname "$0")"
install -m 0644 "$here/51-slabkit-tablets.rules" /etc/udev/rules.d/51-slabkit-tablets.rules
udevadm control --reload-rules || true
udevadm trigger --subsystem-match=usb --action=add || true
