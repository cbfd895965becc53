# SPDX-FileCopyrightText: 2026 Vostrel
# SPDX-License-Identifier: GPL-3.0-or-later

# Vostrel: the Blender side of the Vostrel pairing, shown in the 3D viewport's
# sidebar. Importing this package only defines classes; Blender's add-on
# manager calls register() and unregister().

bl_info = {
    "name": "Vostrel",
    "author": "Vostrel",
    "version": (0, 3, 0),
    "blender": (5, 2, 0),
    "location": "3D Viewport > Sidebar > Vostrel",
    "description": "Pairs with the Vostrel phone side 0.3.0",
    "category": "3D View",
}

from . import registry


def register():
    registry.register()


def unregister():
    registry.unregister()
