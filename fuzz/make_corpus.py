#!/usr/bin/env python3
"""Makes the fuzz targets' seeds and the key files of the fuzzing installation.

    fuzz/make_corpus.py [BIN]     BIN: a native build's bin folder (default build/native/bin)

A development installation is laid out with tavelin-devkit (the lowest PIN iteration count,
so that the decrypting targets open a key container quickly); its cer/ folder becomes
fuzz/installation/cer, and its containers, public-key files, key containers and cer.ini
become the seeds in fuzz/corpus/<target>/. Every run makes new keys, so the seeds and the
key files are replaced together. Each seed is small, at most about 1 KiB.
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
KEY_FILES = ("cer.ini", "pin", "yar.example.com.pks", "partner.example.com.pkm", "yar.vkd", "p.vkd")
# The public key of RFC 8032's first Ed25519 test vector: the public_key_file target
# re-signs with its secret.
TEST_ED25519_PUBLIC = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"
PLAIN_SIZES = (0, 1, 16, 100, 700)


def plain_text(size):
    """Printable, repetitive text of `size` bytes, as documents often are."""
    line = b"Quarterly figures for the partner, row by row.\n"
    return (line * (size // len(line) + 1))[:size]


class Installation:
    def __init__(self, bin_folder, folder):
        self.bin, self.folder = bin_folder, folder
        subprocess.run([bin_folder / "tavelin-devkit", "init", folder, "--pin-iterations", "1000"],
                       check=True, stdout=subprocess.DEVNULL)

    def use(self, enterprise):
        subprocess.run([self.bin / "tavelin-devkit", "use", self.folder, enterprise], check=True,
                       stdout=subprocess.DEVNULL)

    def seal(self, command, plain):
        source, target = self.folder / "plain.bin", self.folder / "sealed.tvl"
        source.write_bytes(plain)
        subprocess.run([self.bin / "tavelin", "--install", self.folder, command, source, target],
                       check=True)
        return target.read_bytes()


class Corpus:
    def __init__(self):
        self.root = HERE / "corpus"
        shutil.rmtree(self.root, ignore_errors=True)

    def add(self, target, name, data):
        folder = self.root / target
        folder.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


def key_container_to_reseal(identity_length):
    """A key container whose sealed part is the payload in the clear: the key_container
    target's re-seal mode seals it before reading."""
    payload = bytes(range(128)) + struct.pack("<H", identity_length) + b"\x5a" * identity_length
    header = (b"IPK2QZTK" + bytes([1, 1, 1, 0]) + struct.pack("<I", 1000) + bytes(range(16)) +
              bytes(range(100, 112)) + struct.pack("<I", len(payload)))
    return header + payload + bytes(16)


def ini_lookups(ini):
    """(buffer size, section, key, default, text) for the profile_lookup seeds."""
    utf16 = ini.decode("ascii").encode("utf-16-le")
    return [
        (50, "CUR", "id", "YAR", ini),
        (50, "YAR", "pks", "yar.example.com.pks", b"\xef\xbb\xbf" + ini),
        (128, "01", "name", "p", b"\xff\xfe" + utf16),
        (50, "01", "vkd", "p.vkd", b"\xfe\xff" + ini.decode("ascii").encode("utf-16-be")),
        (5, "s", "k", "  d  ", b"[ s ] junk\r\nk = \"quoted value\" \r\n;k=comment\n"),
        (20, "s", "k", "", b"k=above\n[s]\nbare\nk\nk=hidden\n[s]\nk=second\n"),
    ]


def main():
    bin_folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build/native/bin")
    with tempfile.TemporaryDirectory(prefix="tavelin-fuzz-corpus-") as scratch:
        install = Installation(bin_folder.resolve(), pathlib.Path(scratch) / "install")
        keys = install.folder / "cer"
        fixture = HERE / "installation" / "cer"
        shutil.rmtree(fixture, ignore_errors=True)
        fixture.mkdir(parents=True)
        for name in KEY_FILES:
            shutil.copyfile(keys / name, fixture / name)

        exports = {size: install.seal("export-encrypt", plain_text(size)) for size in PLAIN_SIZES}
        imports = {(size, "YAR"): install.seal("import-encrypt", plain_text(size))
                   for size in PLAIN_SIZES[:3]}
        install.use("01")
        imports[(100, "01")] = install.seal("import-encrypt", plain_text(100))
        install.use("YAR")

        corpus = Corpus()
        # The first byte of a container seed is the target's mode: bit 0 repairs the
        # checksum, bit 1 (export_container) takes slot 1's record.
        for size in (0, 16, 100):
            corpus.add("export_container", f"plain-{size}", b"\x00" + exports[size])
            corpus.add("export_container", f"plain-{size}-repaired", b"\x01" + exports[size])
        corpus.add("export_container", "plain-16-slot-1", b"\x03" + exports[16])
        for (size, signer), container in imports.items():
            corpus.add("import_container", f"plain-{size}-by-{signer}", b"\x00" + container)
            corpus.add("import_container", f"plain-{size}-by-{signer}-repaired", b"\x01" + container)
        for size, container in exports.items():
            corpus.add("export_decryption", f"plain-{size}", bytes([size % 2]) + container)
        for (size, signer), container in imports.items():
            corpus.add("import_decryption", f"plain-{size}-by-{signer}",
                       bytes([size % 2]) + container)

        corpus.add("protection_check", "container", exports[16])
        corpus.add("protection_check", "one-byte-short-of-a-header", exports[16][:11])
        corpus.add("protection_check", "text", plain_text(100))
        corpus.add("protection_check", "empty", b"")

        ini = (keys / "cer.ini").read_bytes()
        for number, (size, section, key, default, text) in enumerate(ini_lookups(ini)):
            corpus.add("profile_lookup", f"lookup-{number}",
                       bytes([size]) + f"{section}\0{key}\0{default}\0".encode() + text)

        identity = next(line.split("=", 1)[1] for line in ini.decode().splitlines()
                        if line.startswith("name="))
        for name, text in (("identity", identity), ("mixed-case", "0aF9Bc"),
                           ("not-digits", "0g G-1zz9"), ("odd", "abc")):
            corpus.add("hex_to_bytes", name, text.encode())

        # Bit 0 of a public-key file seed re-signs it with the test key its ed25519 line names.
        pks = (keys / "yar.example.com.pks").read_bytes()
        corpus.add("public_key_file", "yar", b"\x00" + pks)
        corpus.add("public_key_file", "partner", b"\x00" + (keys / "partner.example.com.pkm").read_bytes())
        lines = pks.decode().split("\n")
        lines = ["ed25519: " + TEST_ED25519_PUBLIC if l.startswith("ed25519: ") else l for l in lines]
        corpus.add("public_key_file", "test-key-to-resign", b"\x01" + "\n".join(lines).encode())
        # The partner's file with the most significant 8 (and 4) bytes of its ed25519 key
        # zero, as found by this target: libgcrypt 1.10 aborted on such keys (the 32-bit
        # build at 4) before the file's signature was checked.
        partner = (keys / "partner.example.com.pkm").read_bytes()
        for top in (8, 4):
            at = partner.index(b"ed25519: ") + 9 + 64 - 2 * top
            crafted = partner[:at] + b"0" * (2 * top) + partner[at + 2 * top:]
            corpus.add("public_key_file", "partner-ed25519-top-%d-bytes-zero" % top, b"\x00" + crafted)

        # Bit 0 of a key container seed re-seals it under the target's PIN.
        corpus.add("key_container", "yar", b"\x00" + (keys / "yar.vkd").read_bytes())
        corpus.add("key_container", "partner", b"\x00" + (keys / "p.vkd").read_bytes())
        for length in (0, 16):
            corpus.add("key_container", f"to-reseal-identity-{length}",
                       b"\x01" + key_container_to_reseal(length))


if __name__ == "__main__":
    main()
