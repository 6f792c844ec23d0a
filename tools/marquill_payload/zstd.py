"""Zstandard frames written through the system's libzstd (libzstd.so.1, which every Debian has: dpkg
depends on it), over ctypes, so that any Python 3 the build finds can write them, a pyenv one too.

The frames are what the installer's reader takes: one frame per entry, its content size in the header, a
window of at most WINDOW_LOG (the reader refuses larger ones), no checksum of its own (the archive's CRC-32
checks the content). The bytes depend only on the input and the settings here: compression runs on worker
threads, and libzstd's output with workers is the same for any number of them (tests/tools checks this),
so the worker count follows the machine without changing the archive."""

import ctypes
import ctypes.util
import os

LEVEL = 19
# The reader's limit is 2^27 (128 MB); level 19 asks for at most 2^23 (8 MB), which a 32-bit installer
# allocates without strain.
WINDOW_LOG = 23
METHOD = 93

_C_COMPRESSION_LEVEL = 100
_C_WINDOW_LOG = 101
_C_CONTENT_SIZE_FLAG = 200
_C_CHECKSUM_FLAG = 201
_C_NB_WORKERS = 400
_C_JOB_SIZE = 401
# Jobs of this size keep the workers busy on an entry of a few megabytes; the frame depends on it, so it
# is fixed.
JOB_SIZE = 4 << 20
_E_CONTINUE, _E_END = 0, 2


class _Buffer(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


class ZstdUnavailable(Exception):
    pass


_lib = None


def library():
    """libzstd, loaded once; raises ZstdUnavailable saying what to install when it is not there."""
    global _lib
    if _lib is not None:
        return _lib
    names = ["libzstd.so.1", ctypes.util.find_library("zstd")]
    for name in [n for n in names if n]:
        try:
            lib = ctypes.CDLL(name)
            break
        except OSError:
            continue
    else:
        raise ZstdUnavailable("the Zstandard library (libzstd.so.1) is not found; install it (Debian: libzstd1)")
    lib.ZSTD_createCCtx.restype = ctypes.c_void_p
    lib.ZSTD_freeCCtx.argtypes = [ctypes.c_void_p]
    lib.ZSTD_CCtx_setParameter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    lib.ZSTD_CCtx_setParameter.restype = ctypes.c_size_t
    lib.ZSTD_CCtx_setPledgedSrcSize.argtypes = [ctypes.c_void_p, ctypes.c_ulonglong]
    lib.ZSTD_CCtx_setPledgedSrcSize.restype = ctypes.c_size_t
    lib.ZSTD_compressStream2.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Buffer), ctypes.POINTER(_Buffer),
                                         ctypes.c_int]
    lib.ZSTD_compressStream2.restype = ctypes.c_size_t
    lib.ZSTD_isError.argtypes = [ctypes.c_size_t]
    lib.ZSTD_isError.restype = ctypes.c_uint
    lib.ZSTD_getErrorName.argtypes = [ctypes.c_size_t]
    lib.ZSTD_getErrorName.restype = ctypes.c_char_p
    lib.ZSTD_CStreamOutSize.restype = ctypes.c_size_t
    lib.ZSTD_versionString.restype = ctypes.c_char_p
    _lib = lib
    return lib


def default_workers():
    # Each worker holds level 19's tables (about 90 MB for a window of 8 MB): four keep the packer under
    # half a gigabyte on a file of any size.
    return max(1, min(os.cpu_count() or 1, 4))


class Compressor:
    """A compressor with zipfile's compressor interface (compress, flush) writing one frame of SIZE bytes."""

    def __init__(self, size, level=LEVEL, workers=None):
        self._lib = library()
        self._cctx = self._lib.ZSTD_createCCtx()
        if not self._cctx:
            raise MemoryError("no Zstandard compression context")
        self._set(_C_COMPRESSION_LEVEL, level)
        self._set(_C_WINDOW_LOG, WINDOW_LOG)
        self._set(_C_CHECKSUM_FLAG, 0)
        self._set(_C_CONTENT_SIZE_FLAG, 1)
        # With workers the frame is the same whatever their number; without, it would differ.
        self._set(_C_NB_WORKERS, workers if workers is not None else default_workers())
        self._set(_C_JOB_SIZE, JOB_SIZE)
        self._check(self._lib.ZSTD_CCtx_setPledgedSrcSize(self._cctx, size))
        self._out = ctypes.create_string_buffer(self._lib.ZSTD_CStreamOutSize())

    def _set(self, parameter, value):
        self._check(self._lib.ZSTD_CCtx_setParameter(self._cctx, parameter, value))

    def _check(self, code):
        if self._lib.ZSTD_isError(code):
            raise RuntimeError("Zstandard: %s" % self._lib.ZSTD_getErrorName(code).decode())
        return code

    def _run(self, data, directive):
        keep = ctypes.create_string_buffer(bytes(data), len(data)) if data else None
        source = _Buffer(ctypes.cast(keep, ctypes.c_void_p) if keep is not None else None, len(data), 0)
        produced = []
        while True:
            sink = _Buffer(ctypes.cast(self._out, ctypes.c_void_p), len(self._out), 0)
            left = self._check(self._lib.ZSTD_compressStream2(self._cctx, ctypes.byref(sink), ctypes.byref(source),
                                                              directive))
            produced.append(self._out.raw[:sink.pos])
            if directive == _E_END:
                if left == 0:
                    break
            elif source.pos == source.size:
                break
        return b"".join(produced)

    def compress(self, data):
        return self._run(data, _E_CONTINUE) if data else b""

    def flush(self):
        try:
            return self._run(b"", _E_END)
        finally:
            self._lib.ZSTD_freeCCtx(self._cctx)
            self._cctx = None


def compress(data, level=LEVEL, workers=None):
    """DATA as one whole frame."""
    c = Compressor(len(data), level, workers)
    return c.compress(data) + c.flush()


class Decompressor:
    """Frames decoded as zipfile's decompressors do (decompress, eof), for the checks that read an archive
    back as Python sees it; the installer has a reader of its own."""

    def __init__(self):
        lib = library()
        lib.ZSTD_createDCtx.restype = ctypes.c_void_p
        lib.ZSTD_freeDCtx.argtypes = [ctypes.c_void_p]
        lib.ZSTD_decompressStream.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Buffer), ctypes.POINTER(_Buffer)]
        lib.ZSTD_decompressStream.restype = ctypes.c_size_t
        lib.ZSTD_DStreamOutSize.restype = ctypes.c_size_t
        self._lib = lib
        self._dctx = lib.ZSTD_createDCtx()
        self._out = ctypes.create_string_buffer(lib.ZSTD_DStreamOutSize())
        self.eof = False

    def __del__(self):
        if getattr(self, "_dctx", None):
            self._lib.ZSTD_freeDCtx(self._dctx)

    def decompress(self, data):
        keep = ctypes.create_string_buffer(bytes(data), len(data)) if data else None
        source = _Buffer(ctypes.cast(keep, ctypes.c_void_p) if keep is not None else None, len(data), 0)
        produced = []
        while not self.eof:
            sink = _Buffer(ctypes.cast(self._out, ctypes.c_void_p), len(self._out), 0)
            left = self._lib.ZSTD_decompressStream(self._dctx, ctypes.byref(sink), ctypes.byref(source))
            if self._lib.ZSTD_isError(left):
                raise ValueError("Zstandard: %s" % self._lib.ZSTD_getErrorName(left).decode())
            produced.append(self._out.raw[:sink.pos])
            self.eof = left == 0
            if source.pos == source.size and sink.pos < sink.size:
                break
        return b"".join(produced)


def teach_zipfile():
    """Lets zipfile read Zstandard entries (method 93) with Decompressor; the packer reads ready archives
    and its own through zipfile, which knows no decoder for them. Done once; other methods are untouched."""
    import zipfile
    original = zipfile._get_decompressor
    if getattr(original, "reads_zstandard", False):
        return

    def get_decompressor(compress_type):
        if compress_type == METHOD:
            return Decompressor()
        return original(compress_type)

    get_decompressor.reads_zstandard = True
    zipfile._get_decompressor = get_decompressor
    zipfile.compressor_names.setdefault(METHOD, "zstd")
