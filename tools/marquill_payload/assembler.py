"""The assembler file that embeds the archive in the installer, in chunks an assembler takes."""

import os

CHUNK_SIZE = 1000000


def write_assembler(zip_path, out_asm, size):
    path = os.path.abspath(zip_path).replace("\\", "/").replace('"', '\\"')
    count = (size + CHUNK_SIZE - 1) // CHUNK_SIZE
    lines = [
        "/* Generated from the payload archive; do not edit. */",
        "/* 32-bit Windows gives C symbols a leading underscore. */",
        "#if defined(_WIN32) && !defined(_WIN64)",
        "#define SYM(x) _##x",
        "#else",
        "#define SYM(x) x",
        "#endif",
        "/* On Windows a section of its own: nothing in it is relocated, so that its pages are the",
        "   file's pages, which the loader maps from the file and the installer may drop once read. */",
        "#if defined(_WIN32)",
        '    .section .payload,"dr"',
        "#else",
        '    .section .rodata',
        "#endif",
    ]
    for i in range(count):
        length = min(CHUNK_SIZE, size - i * CHUNK_SIZE)
        lines += [
            "    .balign 16",
            "SYM(marquill_payload_chunk_%d):" % i,
            '    .incbin "%s", %d, %d' % (path, i * CHUNK_SIZE, length),
        ]
    lines += [
        "/* The table holds addresses, which a position-independent executable relocates. */",
        "#if defined(_WIN32)",
        '    .section .rdata,"dr"',
        "#else",
        '    .section .data.rel.ro,"aw"',
        "#endif",
        "    .balign 16",
        "    .globl SYM(marquill_payload_table)",
        "SYM(marquill_payload_table):",
    ]
    for i in range(count):
        length = min(CHUNK_SIZE, size - i * CHUNK_SIZE)
        lines += ["    .dc.a SYM(marquill_payload_chunk_%d)" % i, "    .dc.a %d" % length]
    lines += [
        "    .globl SYM(marquill_payload_chunk_count)",
        "SYM(marquill_payload_chunk_count):",
        "    .dc.a %d" % count,
        "#if defined(__linux__) && defined(__ELF__)",
        '    .section .note.GNU-stack,"",%progbits',
        "#endif",
        "",
    ]
    text = "\n".join(lines)
    if os.path.exists(out_asm):
        with open(out_asm) as f:
            if f.read() == text:
                return
    tmp = out_asm + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, out_asm)
