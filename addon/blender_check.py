# SPDX-FileCopyrightText: 2026 Vostrel
# SPDX-License-Identifier: GPL-3.0-or-later

# Run inside Blender by blender_test.sh: the add-on must enable, show its
# panel and preferences, and disable again without leaving anything behind.
# Any failure raises, and --python-exit-code makes Blender exit non-zero.

import addon_utils
import bpy

problems = []


def remember(error):
    problems.append(error)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


module = addon_utils.enable("vostrel", default_set=True, handle_error=remember)
check(not problems, "enabling raised: %r" % problems)
check(module is not None, "the add-on was not found in BLENDER_USER_SCRIPTS")

info = module.bl_info
check(info["name"] == "Vostrel", "bl_info name")
check(info["author"] == "Vostrel", "bl_info author")
check(info["version"] == (0, 3, 0), "bl_info version")
check(info["blender"] == (5, 2, 0), "bl_info blender")
check("0.3.0" in info["description"], "the description names the phone side's version")

check(hasattr(bpy.types, "VOSTREL_PT_sidebar"), "the sidebar panel is registered")
panel = bpy.types.VOSTREL_PT_sidebar
check(panel.bl_space_type == "VIEW_3D" and panel.bl_region_type == "UI", "the panel lives in the 3D viewport's sidebar")

addon = bpy.context.preferences.addons.get("vostrel")
check(addon is not None and addon.preferences is not None, "the preferences are registered")
check(addon.preferences.show_pairing_note is True, "the pairing note is shown by default")

about = __import__("vostrel.about", fromlist=["about"])
check(about.VERSION == info["version"], "the panel shows the version bl_info declares")
check(about.pairing_note() == "Pairs with the Vostrel phone side 0.3.0", "the pairing note")

addon_utils.disable("vostrel", default_set=True, handle_error=remember)
check(not problems, "disabling raised: %r" % problems)
check(not hasattr(bpy.types, "VOSTREL_PT_sidebar"), "the panel is gone after disabling")
check(bpy.context.preferences.addons.get("vostrel") is None, "the add-on is no longer enabled")

print("vostrel: enabled, registered and disabled cleanly")
