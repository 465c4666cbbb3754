#!/usr/bin/env python3
"""Checks an OpenDocument package with Python's own zip and XML readers and prints what a test
compares: the entries in order with their compression, the frames per page and their titles.
Exits 1 with the reason when the package breaks a rule readers rely on."""

import sys
import xml.dom.minidom
import zipfile

MANIFEST_NS = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"
DRAW_NS = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
SVG_NS = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
XLINK_NS = "http://www.w3.org/1999/xlink"


def fail(reason):
    print("error: " + reason)
    sys.exit(1)


def main(path):
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            fail("bad CRC")
        infos = z.infolist()
        first = infos[0]
        if first.filename != "mimetype" or first.compress_type != zipfile.ZIP_STORED or first.extra:
            fail("mimetype is not the first, stored entry without extra field")
        with open(path, "rb") as raw:
            head = raw.read(38 + len(z.read("mimetype")))
        if head[30:38] != b"mimetype":
            fail("mimetype not at offset 30")
        for info in infos:
            method = "stored" if info.compress_type == zipfile.ZIP_STORED else "deflated"
            print("entry %s %s" % (info.filename, method))
        print("mimetype " + z.read("mimetype").decode())

        docs = {}
        for name in ("META-INF/manifest.xml", "content.xml", "styles.xml"):
            try:
                docs[name] = xml.dom.minidom.parseString(z.read(name))
            except Exception as e:  # a parse error names the file
                fail("%s: %s" % (name, e))
        listed = {e.getAttributeNS(MANIFEST_NS, "full-path"): e.getAttributeNS(MANIFEST_NS, "media-type")
                  for e in docs["META-INF/manifest.xml"].getElementsByTagNameNS(MANIFEST_NS, "file-entry")}
        if listed.get("/") != z.read("mimetype").decode():
            fail("manifest root media type differs from mimetype")
        stored = {i.filename for i in infos} - {"mimetype", "META-INF/manifest.xml"}
        if stored != set(listed) - {"/"}:
            fail("manifest lists %s, package holds %s" % (sorted(listed), sorted(stored)))
        for frame in docs["content.xml"].getElementsByTagNameNS(DRAW_NS, "frame"):
            image = frame.getElementsByTagNameNS(DRAW_NS, "image")[0]
            href = image.getAttributeNS(XLINK_NS, "href")
            if href not in stored:
                fail("frame refers to missing " + href)
            titles = frame.getElementsByTagNameNS(SVG_NS, "title")
            title = titles[0].firstChild.data if titles and titles[0].firstChild else ""
            print("frame %s %s %s title=%s" % (href, frame.getAttributeNS(SVG_NS, "width"),
                                               frame.getAttributeNS(SVG_NS, "height"), title))
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
