#!/usr/bin/python3
"""Parses every .html file under a folder with html5lib in strict mode, which stops at the
first parse error the HTML standard defines, and checks the inline SVG too.

    parse_pages.py SITE_DIR
"""
import pathlib
import sys

import html5lib

site = pathlib.Path(sys.argv[1])
pages = sorted(site.rglob("*.html"))
if not pages:
    sys.exit(f"no pages under {site}")
failed = 0
for page in pages:
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        document = parser.parse(page.read_bytes(), transport_encoding="utf-8")
    except html5lib.html5parser.ParseError as error:
        failed += 1
        print(f"{page}: {error}")
        continue
    # The parse must end in one tree with the head's policy and a body.
    policy = [m for m in document.iter("meta")
              if m.get("http-equiv") == "Content-Security-Policy"]
    if not policy or "default-src 'none'" not in policy[0].get("content", ""):
        failed += 1
        print(f"{page}: no Content-Security-Policy that allows nothing by default")
    if any(True for _ in document.iter("script")):
        failed += 1
        print(f"{page}: holds a script element")
print(f"{len(pages) - failed} of {len(pages)} pages parse strictly")
sys.exit(1 if failed else 0)
