// The cipher probe's fixed inputs and their known answers.
//
// Every answer is the output of `openssl enc -aes-128-ecb -K <first 16 key bytes> -nosalt`
// (PKCS#7 padding, openssl's default) for the probe's plaintext, computed once outside the
// system and never with a key device; cipher_probe_answers_test computes each one again
// with openssl and compares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "interfaces/key_device.h"

namespace tavelin::cipher_probe {

inline constexpr uint32_t kBlockSize = key_device::kCipherBlockSize;
inline constexpr uint32_t kKeySize = 32;  // the key device's key; AES-128 takes 16 bytes

// N bytes from 2N hexadecimal digits, decoded at compile time: a constant of the wrong
// length or with a character that is not a hexadecimal digit does not compile.
template <size_t N>
consteval std::array<uint8_t, N> HexBytes(const char (&text)[2 * N + 1]) {
  auto digit = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    throw "not a lowercase hexadecimal digit";
  };
  std::array<uint8_t, N> bytes{};
  for (size_t i = 0; i < N; ++i) {
    bytes[i] = static_cast<uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  }
  return bytes;
}

// Byte i of a probe's plaintext. The blocks of a 256-byte row start 7 * 16 apart and each
// row is shifted by one more, so no two whole blocks of the long probe are equal: its
// answer repeats no block, and a device that moved, dropped or repeated one would miss it.
constexpr uint8_t PlaintextByte(uint8_t seed, uint32_t i) {
  return static_cast<uint8_t>(seed + 7 * i + (i >> 8));
}

// Two keys that differ in their first 16 bytes, the ones AES-128 uses.
inline constexpr std::array<uint8_t, kKeySize> kKeyA = HexBytes<kKeySize>(
    "c3a1f0e25b7d4986a0137e5cd2f4b8690f1e2d3c4b5a69788796a5b4c3d2e1f0");
inline constexpr std::array<uint8_t, kKeySize> kKeyB = HexBytes<kKeySize>(
    "5e8b2d71f09a4c63b7e0158d9a2c4f360f1e2d3c4b5a69788796a5b4c3d2e1f0");

inline constexpr std::array<uint8_t, 16> kAnswerA0 = HexBytes<16>(
    "7c40fc47aff26de68f110bfb66080e65");
inline constexpr std::array<uint8_t, 16> kAnswerA1 = HexBytes<16>(
    "58dd81a9e73a62a947ac168e3f06700c");
inline constexpr std::array<uint8_t, 16> kAnswerA15 = HexBytes<16>(
    "72c4e951ab7c746f61c83ef784c3f89d");
inline constexpr std::array<uint8_t, 32> kAnswerA16 = HexBytes<32>(
    "0a30d0e7ffbb48567e707051cc44ea1b7c40fc47aff26de68f110bfb66080e65");
inline constexpr std::array<uint8_t, 32> kAnswerA17 = HexBytes<32>(
    "12b4a4d5b7879ffe0a4c25f3244b69c1d26a08f1ee5be575af09a1fdc163d956");
inline constexpr std::array<uint8_t, 64> kAnswerA48 = HexBytes<64>(
    "a4ade8c05853b4d97585c1604c16651dc41d79e1c94bec5fa3d9d6588b81907b"
    "9a5b7cd8df485657d65af64fd824c3c27c40fc47aff26de68f110bfb66080e65");
inline constexpr std::array<uint8_t, 4112> kAnswerA4099 = HexBytes<4112>(
    "80727fe5dbd9be09172fd80c0cf24f60afd07a9fe33a63de245f776601b79074"
    "a9fa1f882459bd9071ed44da59fe4a3b4c504537bbf31c6c20310a0868112580"
    "8879669c7107a09f3de966381935e066c5a99f9ad2179c1401e3b7ee6a0f7a62"
    "df004e015c3f8e5f34a685fd9af7cd5457e4f50f094cdc353c99481cef04abd0"
    "13a5beee11826e20a239c8477ee7cc51b46a62facde3093eb2830c3a9e323291"
    "0a9ebe13317b6480040e241bf3078104a91aa3e9fc2d60af5d3c09e139040f6a"
    "8162ca3b2c953ecc428461b5441030edf2294a97188885fd4734a0085090f102"
    "fba2ecd1637acc68084d717cd77b6020ddb342b128b7af23dcda9ec1e3cecb8e"
    "d403e01c90aaeaf210ab22f2999dd2aebb8cb46dada966370130e4d740aa91e3"
    "9c281a072295d6d7f0b4abdd91da34acabac71e9498bfd2aec3fa504f4b34e53"
    "7550d019d759cf5c3b70e7613d3d0ac033ef35aec9afc4ce96a2f31c2a0d2f8f"
    "702f6a161ed681c3e2122a4462510cfc04e42c32a917969c44f0a2c9b6e8cd92"
    "e1a9017044359bf12a4a70f83c62ce9fa58b4b4350e3ca15ed088d3a2b94b725"
    "762c6fb3ab2525a40f3fa382adb07ed24e5befc07c7bc92308a789b1cde0baf2"
    "4ab32d4c53e837a93da9ad8eb9e0d47ef2dbb4aca6f882e2a874646be348c176"
    "afc0f993c6d20883a28bdf6b27c5ed97505b40071fba9cc08f8183363b4087cd"
    "f41fa32267660928670ec6b9a5cde1104fafa950291cd63b781932963d7104b2"
    "a6abd7f763a9019dbfddfc8889ebd8e5a5fe8eac45136f9980a75d2477ba87b6"
    "4ba79e05fef460a81e4dd06a73a6b1981ac5439bdc187f86e76b8afa2029dcaf"
    "153eed00529b00af83331ce6a44f081a715d24c01a6d0508c7974973342d19b0"
    "e61e3a36acecc1900358256ea13476a09d2ba3e426ffbd45b650a76b6b1e99ba"
    "01a0c49f17b4e1b7912370c47f2c6b562bc71884c2dfe3b4aacb36d0ba8fc073"
    "19c90c547f64c2a4ddf265a480a4372b4e8f73ed66481cceec3734593ad57672"
    "f89879011c1a5204b863024aa09129e46841839446676ab15a38bcfd119b7dcb"
    "85e2974e674ccc9311cea930999b640e173be3342f5b570b2aab32caee9d1398"
    "1fcc75f5c2c004748c754dabfbf90b0c82c1d9e0ee814ebf70c068ec948ac9a3"
    "64cfea21855ce2482ff85c2aeb79dbe6529ad75f74df06795d5fffe9a3f38dd9"
    "d0657b69969fb3772a2c0d8826c45a3951687213bf378152fbecf104b77596d9"
    "7cb0c0a37467ec3442869f10c0c8b94a2f01deae8cb06322c788c27463e68dc3"
    "a157fff29abb0e022f6472898d9ca7251907e9657139d32a268c411ef570adf8"
    "54db49a6dd591649c2921550c6dc2d91b7467fae2e30f362d0f5b593c832875b"
    "a342948e0cf5fbcb6718a04113c44afb9ddee88ab6048464e51334a2feb26b31"
    "682ed045ebd895f773da421a3bda1bec67bfe7890695e3c2ce42ccd617b51f57"
    "99687ce7afde29d03e6f81c7b55e4491563cb5880b6bf47743b9750d6fa34f31"
    "eee83f0e9f042fafb673c8e7ca4a8d6e53b4b0b53a74e81dc1db6e10befebb11"
    "2037d040c381f7070296101f4c0afb2e1c6cb4afd11f8da185c0985c0eb9f2d5"
    "b98276f04be1307bdd56bc6bc1459fa03b32043042104e5ecad614149f83c323"
    "89f85aac7bbf0c4a95c5c01a25652d060fae57067f1cdcee2d9221447d1d880a"
    "34c1ce5db76efab07632a0507c5804c53a5dc30eea8782bac5197ef33e364c88"
    "84a370eb273d1b3da6b78d4820f87b5e1d2b044e57a0aadfe36c09ff42742dfd"
    "917faacfa1f56755501db6f96ff595071e908e6a23406180be9deb2dd8a1674f"
    "05f6522441607fc20afbf593d25cf669e291202a88ca6c56f714461feac86a77"
    "d007e1d413825a6eab37fe997cd703e8d37be85e7650c5105ab47518c3be09db"
    "b62eb2117067331abd143d5880baac29b098eee865b724ec77166c97c65d0181"
    "52c6a7eeb7489c71df71b153686ee25efb98c2068b5f166f9890a428b7bd7649"
    "59aa6eb241838a7ddf4ad345d9d5d2d02a93851dde8964f4a076a5ba0ad14fc2"
    "e3ad4ca51a9d2e2dac40f45ce6110198349a3f907f952e3d324367e399fd218f"
    "9ad7e0e87b24d1888ebaccecee790053196ce2e977c50940d00f971999eaf9e7"
    "0023716ab7b26c41d1f158d2cf130eb9d9089b0e54bf289269601b8f76044b38"
    "f842eedfcb10d56a1adc472631f5e92c71607077d79c96114f911f22d9044417"
    "51024310d56188445d0ace5cbeedd465e2ee2e26d681a41b9b178e21b9b1ae6e"
    "5c4cc4e538073627438b6501e6b769a2ed7f42e051c74f4466d9ca71de06575f"
    "c337d34099185e8595ce31ee2821ddd3a85c4d2cf14c49cb7e03c03198140520"
    "690b89e285959a23cdb3f2c4110e467215fb7eb958cb95b2fbd3a95cbc4c2371"
    "6dba97ca1e352777bb96d04863a13903ada41bf4e7e361466954d62d76cbf204"
    "d146f90e64b1bad262c719585d923a6221b2c28a5d5f9222984f3f4aa3c00a2d"
    "284131337220c37b536a22b3161f0da86a9905a775a3ef09f5ea41e7deea924f"
    "064e5bf7c8d7bdf601e0475e6ee3b9c82a830f988cd521136fccccac5056cd47"
    "5e22dee30db15db6dabe8082cd44e84fce559aa97cc9a2e416a0d5032add7c1f"
    "c266eb8c4da650b2c7ef963f04567bee7c518f0c2c9871196fb7bd308b6f0e71"
    "c083995e817ec894e504eb300b63d1321a75561bae26fd9ceb5739d2936ffdc9"
    "8c0e8d0c29f09b55252a323dc5a0108673d52d017a5757cc7f946ac86e2b1897"
    "7978e7cab87c761e19c12d6430ae002f5c7250fa6cf9926dbbfea2405ca59e6c"
    "9876402e6bed75c4f6eaa94f0f97ef7363786af2ad9603f448bc6dd16d7b0d3f"
    "25d88f051a8d93b2874ba57f8a72c5a2c4ac7236f16b19466f57d843b8e12243"
    "f23bc64ac1a51392a7af74346b6e8a702b49b2aa4814456ea4a54e7148d05001"
    "b3b1b8bb82d570d124508b53191b60e73dc19c58c9307c284ba7323c616106a3"
    "af3294b65a05d5b0b8cd9b0f07a37b136d212288daee38b67d43876410f5145a"
    "f5d853bebaaf0d79f613c2a39cd819d38d0d2d009198afb4583c64e176bd78c1"
    "2f1cb3d0ce4a589321b5197a003f55136c30eff14abe0b603e78a1d48febbe4b"
    "c2b7dfbb5145bf85fe72e6272e9612f42f6b9133660ddd74430f1ebc55a14cb2"
    "3f36befbbce79b13b26c42dd50a77b15085355b0f4ab0ebcc7aeacc85772cc0e"
    "05417137220b4f7280f850f4db1d42dc2cc2f7a5c373f9f9431547bf62bdad1d"
    "3f87fdd67f448c123a77f4bf980b2caa6cd48595da3fa863b80d582cce240b7a"
    "dd9970b73e6e9b7e1be166076368efb636852150b2592fb76454cd2aaaf03bd3"
    "3b5dc60e1389eda8e563d8978bf17458a4706bd1763673881379e1c6d4b00bde"
    "afd1f5bc67e3cecb7eadd0df23e633e44dd658eda1516bec04d99491384bbfa2"
    "79601cb173a0c96f21dfdbd9fd32b41bd467f0501ff121690c04d99410249d5d"
    "31293ef3b10b8287971b17547ef23041e1b82b48bc1a2149ac494d393df6ddf9"
    "f63eb5cdd3601836255d41f9fc4352557f80577a85c3398c2275a4617b942ee4"
    "76235806df2fc60b74024f7b7231c0669c76820ceb0c98e6b4d91a5687d62720"
    "b2405f97c8b9727f238e5b90ed0a1ad010f6c124874c7864e0904c4b412e24dd"
    "c2e2eb9a119c48b21f1dcb6a3543184c0911e6c8ca08d53e1b11141dc2886c6d"
    "e5ea2a5a6c60bdcc51e9f8c3a45d9a3e681f3e42a7a27a2bb6cffcfd539f1482"
    "7335d6e7937356e7cb6dc0ac86063aa3552e446e0396b9d73d7bb5318f1026f6"
    "1edba9e26c2e45379097b6618f9f5d56b168906c2f11b0a195d793eebba33c09"
    "e8be26fb13d21171978f2c3c34026fcdeaf4e0cfeb90a172ab3da19eea8db03b"
    "0b9a498900ecfe53df389d6c55ff5f21592c36467d670305ae9db153d09e2970"
    "5f2e8089516038c92309e642e82f95603fc6eb8ed5b1e0da6d6fd6de0fc3c974"
    "2dbef166cb4c03325b8cb94a92a71e492bc0323b5033a1704f802e8b99e4f8cd"
    "479ff3d126661606c3ee95d04ebbeb275c0cc3bf23499f71f588b7cb881d7080"
    "da0c7139ed5527268b934fb03c847fcdf7aa0e97635a9f5e2709f5d4c16e1c90"
    "4ec8971df792d74722a52599a92073d6e778611206109d696a3859da2294ace6"
    "a5dc7db1cfa97e16d2d28a3d4f1cde3efff192f2cacbc81cb23f46ea7cdc9651"
    "b40654b8518ac8a4519b1331efedb0240a186366acca6e80c6afdcd547362303"
    "be522f4912e986c601de7ba96ea5158ca0a3a3626e0b9a6aa482962ca3d1ceb3"
    "a6e169bfb0cf99d1deb8a5353f36f7d4a330a14a1d37221654a9003c78e58fc4"
    "ac2955e2833e1919e8e5643a1cc75b927b0eed93c32e816574236b1ca4ed7608"
    "b64bdf3a362a3212c4e2bce766d92c223e57461fd35b8577a7d33625091a8bb3"
    "6ca5305f792d0566b8863d2bdf9eaa94f6d00f07dcd123dc60fc1fd06d40e421"
    "a7bfc737dd9db205a520bc51411b03aa55d1146e1cb5bf69312ea1f73771f3d1"
    "504bf8594e51260f58f190a29ae07bd6b2adf91d272d43aed8ae76ca94137b08"
    "a9100575cc44be890b5d5e2fbf81829ab7109f4879633296f7060aa9fb2b3001"
    "4cbdf43556233ef8a46b9fb2c79b5e348d41d7a96646c6954227fac608152cf0"
    "2ea21b7cbfcb6004e80f7ea7e11eb1b6df45b7d360227a41bd7f3fcce6eeb674"
    "2acd21d085297f6e7112c8b538235e0357fa4a4a6f6a3433af468f410ca0912c"
    "0a30d0e7ffbb48567e707051cc44ea1b4a5d93812343178df215b96343cf934a"
    "4bc3ea34309b5080b20d75b3f95fdd44e6139d27a3f25191d88bd1bee8c71595"
    "9bff59d697935cd2e65ceacfc379a531c9595beff2f228cfd8730409d8edd2f2"
    "8d244c93a0643045b4f24264cf7f8e146826050c8b152553bf53845b9d6e44db"
    "0cce8890e3993c12744eb5175124d1f1e83d163ac8eb5c4438530cdd071b10f2"
    "1e73349b5c7bc5697dc066f247214213be851a85e84e6f04530b8686413866b3"
    "a83d0830e15e0f98644d1fe236d5d3eeb2ca0ff3978b62532064bff72815f35f"
    "46641adeb8355accfe7a23a28ab2d4e8924868f132aec53932d2aa6a5adac11f"
    "9e6d6837a7c5f8fc4fc6786ada4e6e03cfb657c0e60670dbf7caad0920cd375f"
    "e2122619637ff87f9ccf95dfa0c46ebb1a566986960d8c3c5522961b7b443f2e"
    "fd55b8d58cd08692db235c4157c80699f740c3ef7287cc4fee8676a1784483f5"
    "3c6fdfe86c7b66a48c3fde1197ee4a8e12b4a4d5b7879ffe0a4c25f3244b69c1"
    "0382850364db36464f77e92d8796d5acb4bafde7b24cb76718be9ad704a66ff7"
    "8f8e3efbaf13bd3bfef3489fc32ab94595ef44cfdfe9bea3f85470d461ff3835"
    "c15c9901c39b3dc79f919f71ac8f8d6fbdd164915f6a733a8dbc673c21127554"
    "a4ade8c05853b4d97585c1604c16651dc41d79e1c94bec5fa3d9d6588b81907b"
    "9a5b7cd8df485657d65af64fd824c3c27013870f09dd41e0772dbacfc81fe3a0"
    "3372d6b31a3f5afda6dd7c01d4d05c91de5021b2ad0af363e452ae8c3a674847"
    "62dd6e7f0b3370808ec0c7bea22061a73acace2ad6b9779e3129bd76fb107719"
    "1811ec5af110a6a25db8bec3d803d38d8b48abd0c6152ea1f0c3e51889c79102"
    "76310fd62414a337ec2e4c23a76e44ac73cff8ca3bd53a788049f4ccab0f5d3a"
    "544607c01fd8f8801cf153a233e4ddf9f4060f31c536719b2ec5e8d377d3b795"
    "cb6d11cbead76aa373f9857b238262e5");
inline constexpr std::array<uint8_t, 16> kAnswerB0 = HexBytes<16>(
    "9fc4389cb98e5298c43b0f1002b72112");
inline constexpr std::array<uint8_t, 16> kAnswerB1 = HexBytes<16>(
    "fd1f6bf9a29448500fbf5dee2ebf7dc9");
inline constexpr std::array<uint8_t, 16> kAnswerB15 = HexBytes<16>(
    "aa23a5ad74b0a25abebf522f9730a115");
inline constexpr std::array<uint8_t, 32> kAnswerB16 = HexBytes<32>(
    "b8c6c6fa95eec6152fa2290ba51d2fe19fc4389cb98e5298c43b0f1002b72112");
inline constexpr std::array<uint8_t, 32> kAnswerB17 = HexBytes<32>(
    "30306911b4e34fe56feaad9ac988210cba750a62688fffda7d2f4906de163417");
inline constexpr std::array<uint8_t, 64> kAnswerB48 = HexBytes<64>(
    "8d2981b6df6199c20577a45f57d84e532081c80a13b9d463e602c46b3139b1e3"
    "ab627a1a8e231adb1a1124bf2d97018c9fc4389cb98e5298c43b0f1002b72112");

struct Probe {
  const std::array<uint8_t, kKeySize>& key;
  uint32_t length;  // of the plaintext
  uint8_t seed;     // of the plaintext, see PlaintextByte
  std::span<const uint8_t> answer;
};

// A content of a few thousand bytes. A piece of whole blocks cut from its start must
// encrypt to the start of its answer followed by the padding block that the empty input
// encrypts to under the same key.
inline constexpr Probe kLongProbe = {kKeyA, 4099, 0x66, kAnswerA4099};
inline constexpr std::span<const uint8_t> kEmptyAnswerUnderLongProbesKey = kAnswerA0;

// The lengths around the block size: none, less than a block, one block less or more by a
// byte, several whole blocks, under each key; and the long content. None is longer than
// the long one.
inline constexpr Probe kProbes[] = {
    {kKeyA, 0, 0x00, kAnswerA0},
    {kKeyA, 1, 0x11, kAnswerA1},
    {kKeyA, 15, 0x22, kAnswerA15},
    {kKeyA, 16, 0x33, kAnswerA16},
    {kKeyA, 17, 0x44, kAnswerA17},
    {kKeyA, 48, 0x55, kAnswerA48},
    kLongProbe,
    {kKeyB, 0, 0x77, kAnswerB0},
    {kKeyB, 1, 0x88, kAnswerB1},
    {kKeyB, 15, 0x99, kAnswerB15},
    {kKeyB, 16, 0xaa, kAnswerB16},
    {kKeyB, 17, 0xbb, kAnswerB17},
    {kKeyB, 48, 0xcc, kAnswerB48},
};

}  // namespace tavelin::cipher_probe
