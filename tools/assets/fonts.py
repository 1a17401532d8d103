#!/usr/bin/python3
"""Builds the application's font files under the names the type scale uses (resources/fonts/):
Inter-Regular, Inter-Medium and Inter-SemiBold from Debian's fonts-inter, InterTight-Medium and
InterTight-SemiBold from the npm package @fontsource/inter-tight (its Latin, Latin Extended and
Cyrillic pieces merged), and InterTabular-Regular, -Medium and -SemiBold: the Inter faces with their
tabular figures baked in as the default ones (the "tnum" feature applied to the character map), for
numbers that must not jitter where the toolkit offers no font-feature switch. Each is cut down to the characters of those scripts and common punctuation.
All under the SIL Open Font License 1.1. Needs python3-fonttools and python3-brotli.
Run by hand: `npm ci && /usr/bin/python3 fonts.py` in this folder; the outputs are committed."""
import io
import os
import shutil
import tempfile

from fontTools import subset
from fontTools.merge import Merger
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "resources", "fonts")
DEBIAN = "/usr/share/fonts/opentype/inter"
TIGHT = os.path.join(HERE, "node_modules", "@fontsource", "inter-tight", "files")

# Basic Latin, Latin-1, Latin Extended-A and -B, Cyrillic, general punctuation, currency, arrows,
# the middle dot and the Euro sign.
UNICODES = "U+0020-007E,U+00A0-024F,U+0300-036F,U+0400-04FF,U+2000-206F,U+20A0-20BF,U+2190-21FF,U+2212"


def cut(font_path, out_path, family, style):
    opts = subset.Options()
    opts.layout_features = ["*"]
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.notdef_outline = True
    opts.drop_tables += ["STAT"]
    font = TTFont(font_path)
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=subset.parse_unicodes(UNICODES))
    sub.subset(font)
    font.flavor = None
    font.save(out_path)


def merged_tight(weight):
    parts = []
    tmp = tempfile.mkdtemp()
    for piece in ("latin", "latin-ext", "cyrillic"):
        f = TTFont(os.path.join(TIGHT, f"inter-tight-{piece}-{weight}-normal.woff2"))
        f.flavor = None
        p = os.path.join(tmp, f"{piece}.ttf")
        f.save(p)
        parts.append(p)
    font = Merger().merge(parts)
    out = os.path.join(tmp, "merged.ttf")
    font.save(out)
    return out, tmp


def rename(path, family, style, postscript):
    font = TTFont(path)
    name = font["name"]
    for rec in list(name.names):
        if rec.nameID in (1, 16):
            name.setName(family, rec.nameID, rec.platformID, rec.platEncID, rec.langID)
        elif rec.nameID in (2, 17):
            name.setName(style, rec.nameID, rec.platformID, rec.platEncID, rec.langID)
        elif rec.nameID == 4:
            name.setName(f"{family} {style}", rec.nameID, rec.platformID, rec.platEncID, rec.langID)
        elif rec.nameID == 6:
            name.setName(postscript, rec.nameID, rec.platformID, rec.platEncID, rec.langID)
    font.save(path)


def tabular(src, out, style):
    """Copies `src` with every character that "tnum" substitutes mapped straight to its tabular glyph,
    under the family "Inter Tabular"."""
    font = TTFont(src)
    gsub = font["GSUB"].table
    swaps = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                if lookup.LookupType == 7:
                    sub = sub.ExtSubTable
                if hasattr(sub, "mapping"):
                    swaps.update(sub.mapping)
    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            if glyph in swaps:
                table.cmap[code] = swaps[glyph]
    font.save(out)
    rename(out, "Inter Tabular", style, f"InterTabular-{style}")


def main():
    os.makedirs(OUT, exist_ok=True)
    for style in ("Regular", "Medium", "SemiBold"):
        out = os.path.join(OUT, f"Inter-{style}.otf")
        cut(os.path.join(DEBIAN, f"Inter-{style}.otf"), out, "Inter", style)
        rename(out, "Inter", style, f"Inter-{style}")
        tabular(out, os.path.join(OUT, f"InterTabular-{style}.otf"), style)
    for style, weight in (("Medium", 500), ("SemiBold", 600)):
        merged, tmp = merged_tight(weight)
        out = os.path.join(OUT, f"InterTight-{style}.ttf")
        cut(merged, out, "Inter Tight", style)
        rename(out, "Inter Tight", style, f"InterTight-{style}")
        shutil.rmtree(tmp)
    for f in sorted(os.listdir(OUT)):
        print(f, os.path.getsize(os.path.join(OUT, f)))


if __name__ == "__main__":
    main()
