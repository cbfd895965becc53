# SPDX-FileCopyrightText: 2026 Vostrel
# SPDX-License-Identifier: GPL-3.0-or-later

# The add-on's preferences, shown in Blender's add-on list.

import bpy

from . import about


class VostrelPreferences(bpy.types.AddonPreferences):
    # Blender finds an add-on's preferences by its package name.
    bl_idname = __package__

    show_pairing_note: bpy.props.BoolProperty(
        name="Show the pairing note in the sidebar",
        default=True,
    )

    def draw(self, context):
        layout = self.layout
        layout.label(text=about.version_text())
        layout.label(text=about.pairing_note())
        layout.prop(self, "show_pairing_note")


def of(context):
    """The preferences of this add-on, or None while it is not enabled."""
    addon = context.preferences.addons.get(__package__)
    return addon.preferences if addon is not None else None
