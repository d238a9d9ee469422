// Ed25519 public keys (RFC 8032 encodings, hexadecimal) around the smallest form libgcrypt's
// verification takes in both builds: each decoded coordinate at least 2^224. Below it
// libgcrypt 1.10 ends the process in the 32-bit build, and below 2^192 in the 64-bit one too.
// "On the curve" and the x sizes were computed with Python's integers after RFC 8032 5.1.3.
#pragma once

namespace ipk2qzt::testing_keys {

struct KeyCase {
  const char* name;
  const char* hex;
  bool usable;
};

inline constexpr KeyCase kKeyCases[] = {
    // y = 3 lies on the curve.
    {"Y3OnTheCurve", "0300000000000000000000000000000000000000000000000000000000000000", false},
    // y = 1 and y = p - 1 give x = 0.
    {"Y1XZero", "0100000000000000000000000000000000000000000000000000000000000000", false},
    {"YMinus1XZero", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
    {"AllZero", "0000000000000000000000000000000000000000000000000000000000000000", false},
    {"Top8ZeroOnTheCurve", "454eeef22f8a155da0e21d9dfa3987069d330012373fd4df0000000000000000",
     false},
    {"Top8ZeroOffTheCurve", "1c633c351ca0339d4a9150609d67072687aa68a2def693400000000000000000",
     false},
    {"Top8ZeroSignBitSet", "7c8d99f47185ee580ff82e9aa8d0395d92fd6179ab96721f0000000000000080",
     false},
    {"Top4ZeroOnTheCurve", "99239549cf701c21e66105bd83af633f509fdc659c471564d277b4ea00000000",
     false},
    {"Top4ZeroOffTheCurve", "e637052b3839659c78fdf91d0aaa627e00a3170ffb76dc37c1eaaac400000000",
     false},
    // On the curve, y large, x below 2^192 and below 2^224.
    {"XBelow2To192", "d6b60ebc26aa1ee1e14ef262f73f161c65f8b461b250fcf13dbc5e1d9fc78943", false},
    {"XBelow2To224", "fe0c6381e59f7b910b7235723c379663d61e58913879ee6c0767334daf66adbf", false},
    // Just above: y in [2^224, 2^225), x in [2^224, 2^225), on the curve or not.
    {"YJustAbove2To224OnTheCurve",
     "6d25cf734c49a1dd273e4d8fab5f5bdb8d1099ec05e8fdc7c1d7347701000000", true},
    {"YJustAbove2To224OffTheCurve",
     "c6ed537281b4ab4d9caf4c24252f36175fd1e7893fdd44cfc0f9efe301000000", true},
    {"XJustAbove2To224", "eb3c31c06c0895805433ea078684477a50fddb7069e420978044148bedf80f39", true},
    // RFC 8032 test 1's key.
    {"Rfc8032Test1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true},
};

}  // namespace ipk2qzt::testing_keys
