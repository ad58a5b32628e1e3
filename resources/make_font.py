#!/usr/bin/python3
"""Makes VAGRounded-Light.ttf, the application font, from Debian's
fonts-dosis (SIL Open Font License 1.1, see OFL.txt): the outlines of Dosis
Book under the family name the program asks for.

Dosis is a rounded face narrow enough that every text of the form fits its
widget at the size the program sets (tests/app/test_formtexts.cpp measures
them). The licence reserves the name "Dosis" for the original, so no name
of the font keeps it. The outlines stay OpenType (CFF) ones, with their hints;
the file keeps the name that the program loads.

Needs the Debian packages fonts-dosis and python3-fonttools.
"""
import os
import shutil

from fontTools.ttLib import TTFont

SOURCE = "/usr/share/fonts/opentype/dosis/Dosis-Book.otf"
LICENCE = "/usr/share/doc/fonts-dosis/copyright"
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

cff = font["CFF "].cff
cff.fontNames = [FAMILY]
top = cff.topDictIndex[0]
top.FullName = FAMILY
top.FamilyName = FAMILY
top.Weight = "Regular"

for record in names.names:
    assert "dosis" not in record.toUnicode().lower() or record.nameID in (0, 5, 7, 8, 9, 10, 11, 12, 13, 14), record

font.save(os.path.join(HERE, "VAGRounded-Light.ttf"))
shutil.copyfile(LICENCE, os.path.join(HERE, "OFL.txt"))
