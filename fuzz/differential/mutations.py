"""The changes the differential run makes to a seed container, all drawn from one random
generator, so that a seed and a generator's seed give the same input every time."""
import struct
import zlib


def checksum(data):
    """The container's CRC: register from 0, not inverted, so zlib's crc32 with both
    inversions undone."""
    return zlib.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF


def repair_checksum(data):
    if len(data) >= 12:
        data[8:12] = struct.pack("<I", checksum(bytes(data[12:])))


class Mutator:
    """One to three changes of a seed, all drawn from one random generator."""

    def __init__(self, rng, seeds):
        self.rng, self.seeds = rng, seeds

    def mutate(self, seed):
        data = bytearray(seed)
        for _ in range(self.rng.choice((1, 1, 1, 2, 3))):
            change = self.rng.choice((self.flip_bit, self.set_byte, self.truncate,
                                      self.length_field, self.record, self.key_block,
                                      self.version, self.content, self.splice))
            change(data)
        if self.rng.random() < 0.6:
            repair_checksum(data)
        return bytes(data)

    def position(self, data, front=320):
        limit = len(data) if self.rng.random() < 0.5 else min(len(data), front)
        return self.rng.randrange(limit) if limit else None

    def interesting(self, current, size):
        return self.rng.choice((0, 1, 12, 20, 28, current - 1, current + 1, current + 16,
                                current - 16, size, size - 1, size + 1, 0x7FFFFFFF, 0x80000000,
                                0xFFFFFFFF, self.rng.randrange(1 << 32))) & 0xFFFFFFFF

    def flip_bit(self, data):
        at = self.position(data)
        if at is not None:
            data[at] ^= 1 << self.rng.randrange(8)

    def set_byte(self, data):
        at = self.position(data)
        if at is not None:
            data[at] = self.rng.choice((0, 1, 2, 0x56, 0x7F, 0x80, 0xFF, self.rng.randrange(256)))

    def truncate(self, data):
        if not data:
            return
        offset = struct.unpack_from("<I", data, 4)[0] if len(data) >= 8 else 0
        points = (0, 1, 2, 11, 12, 19, 20, 27, 28, 84, 121, 214, offset, offset + 1, offset + 15,
                  len(data) - 1, len(data) - 16, self.rng.randrange(len(data)))
        del data[max(0, min(self.rng.choice(points), len(data))):]

    def length_field(self, data):
        # dataOffset, a record's length byte, a record's block offset.
        at, width = self.rng.choice(((4, 4), (13, 1), (21, 1), (16, 4), (24, 4)))
        if len(data) < at + width:
            return
        if width == 1:
            data[at] = self.rng.choice((0, 1, 63, 64, 65, 92, 93, 94, 255, data[at] ^ 1))
        else:
            current = struct.unpack_from("<I", data, at)[0]
            struct.pack_into("<I", data, at, self.interesting(current, len(data)))

    def record(self, data):
        if len(data) < 28:
            return
        what = self.rng.randrange(3)
        if what == 0:  # the two records change places
            data[12:20], data[20:28] = data[20:28], data[12:20]
        elif what == 1:  # a record names another slot
            data[self.rng.choice((12, 20))] = self.rng.choice((0, 1, 2, 255))
        else:  # reserved bytes that are not 0
            data[self.rng.choice((2, 3, 14, 15, 22, 23))] = self.rng.randrange(1, 256)

    def key_block(self, data):
        # A key block or signature from another seed, zeroed, or the two blocks exchanged.
        if len(data) < 28:
            return
        offset = struct.unpack_from("<I", data, 4)[0]
        end = min(offset, len(data))
        start = self.rng.choice((20, 28, 28 + 93)) if end > 28 else 20
        if end <= start:
            return
        what = self.rng.randrange(3)
        if what == 0:
            other = self.rng.choice(self.seeds)
            data[start:end] = (other[start:end] + bytes(end - start))[: end - start]
        elif what == 1:
            data[start:end] = bytes(end - start)
        elif data[1] == 2 and end >= 28 + 2 * 93:
            data[28:121], data[121:214] = data[121:214], data[28:121]

    def version(self, data):
        if len(data) >= 2:
            at = self.rng.choice((0, 1, 1, 1))
            data[at] = (self.rng.choice((0, 1, 2, 3, 255)) if at == 1
                        else self.rng.choice((0x55, 0x57, 0x76, 0)))

    def content(self, data):
        # The padding block, a block repeated, bytes taken out or put in, a tail added.
        if not data:
            return
        what = self.rng.randrange(4)
        if what == 0:
            data[-1 - self.rng.randrange(min(16, len(data)))] ^= 1 << self.rng.randrange(8)
        elif what == 1 and len(data) >= 32:
            at = self.rng.randrange(len(data) - 16)
            data[at:at] = data[at:at + 16]
        elif what == 2:
            at = self.rng.randrange(len(data))
            del data[at:at + self.rng.choice((1, 15, 16, 17))]
        else:
            data.extend(self.rng.randbytes(self.rng.choice((1, 16, 17))))

    def splice(self, data):
        # This seed's front with another's content, or the other way round.
        other = self.rng.choice(self.seeds)
        if len(data) < 12 or len(other) < 12:
            return
        cut = self.rng.choice((struct.unpack_from("<I", data, 4)[0], 28, 84, 214))
        cut = min(cut, len(data), len(other))
        if self.rng.random() < 0.5:
            data[cut:] = other[cut:]
        else:
            data[:cut] = other[:cut]
