# SPDX-FileCopyrightText: 2026 Vostrel
# SPDX-License-Identifier: GPL-3.0-or-later

# The sidebar panel of the 3D viewport (N panel, tab "Vostrel").

import bpy

from . import about, preferences


class VOSTREL_PT_sidebar(bpy.types.Panel):
    bl_idname = "VOSTREL_PT_sidebar"
    bl_label = "Vostrel"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Vostrel"

    def draw(self, context):
        layout = self.layout
        layout.label(text=about.version_text())
        settings = preferences.of(context)
        if settings is None or settings.show_pairing_note:
            layout.label(text=about.pairing_note())
