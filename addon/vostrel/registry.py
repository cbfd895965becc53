# SPDX-FileCopyrightText: 2026 Vostrel
# SPDX-License-Identifier: GPL-3.0-or-later

# Registers the add-on's classes with Blender, and takes them away again in
# the reverse order, so a failed or repeated enable leaves nothing behind.

import bpy

from . import panel, preferences

CLASSES = (
    preferences.VostrelPreferences,
    panel.VOSTREL_PT_sidebar,
)


def register():
    done = []
    try:
        for cls in CLASSES:
            bpy.utils.register_class(cls)
            done.append(cls)
    except Exception:
        for cls in reversed(done):
            bpy.utils.unregister_class(cls)
        raise


def unregister():
    for cls in reversed(CLASSES):
        if getattr(cls, "is_registered", False):
            bpy.utils.unregister_class(cls)
