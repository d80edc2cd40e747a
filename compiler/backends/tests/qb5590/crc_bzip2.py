"""Prints, per model file, the CRC-32/BZIP2 of every byte after its first
word, in hex: the reference for the compiled models' CRC."""
import sys

import crcmod.predefined

crc = crcmod.predefined.mkPredefinedCrcFun("crc-32-bzip2")
for path in sys.argv[1:]:
    with open(path, "rb") as model:
        print("%08x" % crc(model.read()[4:]))
