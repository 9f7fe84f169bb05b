"""Small PDFs for the script tests, written object by object with a correct cross-reference table."""


def write_pdf(path, texts, inherited_rotate=None, info=None, xmp=None):
    """One Letter page per text, drawn in Helvetica. With `inherited_rotate`, the last page sits in a
    page-tree node of its own that carries that /Rotate, and has none itself. `info` (a dict of
    strings) becomes the document information, `xmp` (text) the catalog's metadata stream."""
    objects = {}
    next_number = [1]

    def reserve():
        number = next_number[0]
        next_number[0] += 1
        return number

    def stream(data, extra=""):
        return b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"

    catalog, root, font = reserve(), reserve(), reserve()
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    node = reserve() if inherited_rotate is not None else None
    kids, node_kids = [], []
    for index, text in enumerate(texts):
        page, content = reserve(), reserve()
        in_node = node is not None and index == len(texts) - 1
        parent = node if in_node else root
        objects[content] = stream(b"BT /F1 24 Tf 72 700 Td (%s) Tj ET" % text.encode("latin-1"))
        objects[page] = (b"<< /Type /Page /Parent %d 0 R /Contents %d 0 R /Resources << /Font << /F1 %d 0 R >> >> >>"
                         % (parent, content, font))
        (node_kids if in_node else kids).append(page)
    if node is not None:
        objects[node] = (b"<< /Type /Pages /Parent %d 0 R /Rotate %d /Count %d /Kids [%s] >>"
                         % (root, inherited_rotate, len(node_kids), b" ".join(b"%d 0 R" % k for k in node_kids)))
        kids.append(node)
    objects[root] = (b"<< /Type /Pages /MediaBox [0 0 612 792] /Count %d /Kids [%s] >>"
                     % (len(texts), b" ".join(b"%d 0 R" % k for k in kids)))
    catalog_entries = b"/Type /Catalog /Pages %d 0 R" % root
    if xmp is not None:
        metadata = reserve()
        objects[metadata] = stream(xmp.encode(), " /Type /Metadata /Subtype /XML")
        catalog_entries += b" /Metadata %d 0 R" % metadata
    objects[catalog] = b"<< " + catalog_entries + b" >>"
    trailer_extra = b""
    if info is not None:
        info_number = reserve()
        objects[info_number] = b"<< " + b" ".join(b"/%s (%s)" % (k.encode(), v.encode("latin-1"))
                                                   for k, v in info.items()) + b" >>"
        trailer_extra = b" /Info %d 0 R" % info_number

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    xref = len(out)
    count = next_number[0]
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for number in range(1, count):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root %d 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (count, catalog, trailer_extra, xref)
    path.write_bytes(bytes(out))
    return path
