#!/usr/bin/env python3
"""Writes the installer's file lists (see installer.nsi) from the staged files:
    file-lists.py STAGE OUTPUT.nsh
Each top folder of STAGE goes to its own place on the machine; the folders shared with other products
(Common Files\\VST3, VST3 Presets) are never removed, ours only when empty."""
import os
import sys

DESTINATIONS = {
    "VST3": r"$COMMONFILES64\VST3",
    "VST3 Presets": r"$APPDATA\VST3 Presets",
    "OX Dede": r"$INSTDIR",
}


def main(stage, output):
    install, uninstall, folders, size = [], [], [], 0
    for top, destination in DESTINATIONS.items():
        base = os.path.join(stage, top)
        if not os.path.isdir(base):
            sys.exit(f"{base}: missing from the stage")
        for folder, subfolders, files in os.walk(base):
            subfolders.sort()
            relative = os.path.relpath(folder, base)
            target = destination if relative == "." else destination + "\\" + relative.replace("/", "\\")
            if relative != "." or destination == "$INSTDIR":
                folders.append(target)
            if files:
                install.append(f'    SetOutPath "{target}"')
            for name in sorted(files):
                path = os.path.join(folder, name)
                size += os.path.getsize(path)
                install.append(f'    File "{path}"')
                uninstall.append(f'    Delete "{target}\\{name}"')
    # Deepest first, so that a folder is empty by the time it is reached; RMDir leaves it if it is not.
    uninstall += [f'    RMDir "{f}"' for f in sorted(folders, key=lambda f: -f.count("\\"))]
    with open(output, "w") as out:
        out.write(f"!define INSTALLED_KB {(size + 1023) // 1024}\n")
        out.write("!macro InstallFiles\n" + "\n".join(install) + "\n!macroend\n")
        out.write("!macro UninstallFiles\n" + "\n".join(uninstall) + "\n!macroend\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
