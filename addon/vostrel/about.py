# SPDX-FileCopyrightText: 2026 Vostrel
# SPDX-License-Identifier: GPL-3.0-or-later

# The texts the add-on shows: its own version and the phone side it pairs
# with. Kept apart from the user interface so both the panel and the
# preferences say the same thing.

VERSION = (0, 3, 0)
PHONE_SIDE_VERSION = (0, 3, 0)


def dotted(version):
    return ".".join(str(part) for part in version)


def version_text():
    return "Vostrel " + dotted(VERSION)


def pairing_note():
    return "Pairs with the Vostrel phone side " + dotted(PHONE_SIDE_VERSION)
