"""Reads the strings of the version resource of each Windows program or library named and
holds them to what the build says they are: the maker, the licence line, the product, the
version and the file's own name, and a description of its own.

A version resource keeps each string as its key in UTF-16LE, a NUL, padding to a 32-bit
boundary (more NULs) and the value, NUL-terminated.

    check_version_resources.py COMPANY COPYRIGHT VERSION FILE...
"""
import os
import sys


def resource_string(data, key):
    marker = (key + "\0").encode("utf-16-le")
    at = data.find(marker)
    if at < 0:
        return None
    at += len(marker)
    while data[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def main(company, copyright_line, version, *files):
    failed = False
    for path in files:
        with open(path, "rb") as binary:
            data = binary.read()
        name = os.path.basename(path)
        expected = {
            "CompanyName": company,
            "LegalCopyright": copyright_line,
            "ProductName": "Tavelin",
            "FileVersion": version,
            "ProductVersion": version,
            "OriginalFilename": name,
        }
        for key, value in expected.items():
            found = resource_string(data, key)
            if found != value:
                print(f"{name}: {key} is {found!r}, expected {value!r}")
                failed = True
        description = resource_string(data, "FileDescription")
        if not description or not description.startswith("Tavelin"):
            print(f"{name}: FileDescription is {description!r}")
            failed = True
        else:
            print(f"{name}: {description}; {company}; version {version}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
