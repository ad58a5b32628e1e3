#!/usr/bin/python3
"""Makes VAGRounded-Light.ttf, the application font, from Debian's
fonts-quicksand (SIL Open Font License 1.1, see OFL.txt): the same outlines
under the family name the program asks for.

Needs the Debian packages fonts-quicksand and python3-fonttools.
"""
import os
import shutil

from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/truetype/quicksand/Quicksand-Regular.ttf"
LICENCE = "/usr/share/doc/fonts-quicksand/copyright"
HERE = os.path.dirname(os.path.abspath(__file__))
FAMILY = "VAGRounded-Light"

font = TTFont(SOURCE)
names = font["name"]
for record in list(names.names):
    if record.nameID in (16, 17, 21, 22):
        names.removeNames(nameID=record.nameID)
for platform, encoding, language in {(r.platformID, r.platEncID, r.langID) for r in names.names}:
    names.setName(FAMILY, 1, platform, encoding, language)
    names.setName("Regular", 2, platform, encoding, language)
    names.setName(FAMILY + " Regular", 3, platform, encoding, language)
    names.setName(FAMILY, 4, platform, encoding, language)
    names.setName(FAMILY, 6, platform, encoding, language)
font.save(os.path.join(HERE, "VAGRounded-Light.ttf"))
shutil.copyfile(LICENCE, os.path.join(HERE, "OFL.txt"))
