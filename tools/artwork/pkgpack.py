#!/usr/bin/env python3
"""Package packer: writes package containers and the resource archive.

  pkgpack.py archive OUT DIR      resource archive of every file under DIR;
                                  member 0 is the directory document, each
                                  file is found by its path below DIR
  pkgpack.py package OUT FILE...  container with the files as members 0, 1, ...
  pkgpack.py append EXE ARCHIVE   appends the archive to the executable

Container layout (little-endian): version 1, member count N, N entries of
{offset from the container start, size}, then the member data. An archive
appended to an executable counts its offsets from the end of the executable,
so appending is a plain copy.
"""
import os
import struct
import sys
from xml.sax.saxutils import quoteattr

MIME = {'.png': 'image/png', '.apng': 'image/x-brimel-apng', '.tga': 'image/tga'}


def container(members):
    """The bytes of a version 1 container holding the members (bytes)."""
    head = struct.pack('<II', 1, len(members))
    offset = 8 + 8 * len(members)
    table = b''
    for m in members:
        table += struct.pack('<II', offset, len(m))
        offset += len(m)
    if offset > 0xFFFFFFFF:
        raise ValueError('container larger than 4 GiB')
    return head + table + b''.join(members)


def archive(root):
    """The resource archive of every file below root, in sorted path order."""
    names = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            path = os.path.join(folder, f)
            names.append(os.path.relpath(path, root).replace(os.sep, '/'))
    names.sort()
    members = [b'']
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<archive>', ' <resources>']
    for i, name in enumerate(names, 1):
        kind = MIME.get(os.path.splitext(name)[1].lower(), 'application/octet-stream')
        lines.append('  <resource name=%s idx="%d" type=%s/>' % (quoteattr(name), i, quoteattr(kind)))
        with open(os.path.join(root, name), 'rb') as f:
            members.append(f.read())
    lines += [' </resources>', '</archive>', '']
    members[0] = '\n'.join(lines).encode('utf-8')
    return container(members)


def write_atomic(path, data):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) >= 3 and argv[1] == 'archive' and len(argv) == 4:
        write_atomic(argv[2], archive(argv[3]))
    elif len(argv) >= 4 and argv[1] == 'package':
        members = []
        for p in argv[3:]:
            with open(p, 'rb') as f:
                members.append(f.read())
        write_atomic(argv[2], container(members))
    elif len(argv) == 4 and argv[1] == 'append':
        with open(argv[3], 'rb') as f:
            data = f.read()
        with open(argv[2], 'ab') as f:
            f.write(data)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv)
