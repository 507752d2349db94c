#include "writer/base64.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tavrin::writer {

namespace {
constexpr std::uint8_t kSpace = 64;
constexpr std::uint8_t kPad = 65;
constexpr std::uint8_t kInvalid = 255;

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  for (unsigned char space : {' ', '\t', '\r', '\n'}) table[space] = kSpace;
  table['='] = kPad;
  return table;
}
constexpr std::array<std::uint8_t, 256> kTable = makeTable();

// Each character's six bits already in place for its position in a group of four; anything
// outside the alphabet sets bit 24, so one test checks a whole group.
constexpr std::uint32_t kOutside = 1u << 24;
constexpr std::array<std::uint32_t, 256> makeShiftedTable(int shift) {
  std::array<std::uint32_t, 256> shifted{};
  for (size_t c = 0; c < 256; ++c)
    shifted[c] = kTable[c] < 64 ? static_cast<std::uint32_t>(kTable[c]) << shift : kOutside;
  return shifted;
}
constexpr std::array<std::uint32_t, 256> kFirst = makeShiftedTable(18);
constexpr std::array<std::uint32_t, 256> kSecond = makeShiftedTable(12);
constexpr std::array<std::uint32_t, 256> kThird = makeShiftedTable(6);
constexpr std::array<std::uint32_t, 256> kFourth = makeShiftedTable(0);

// Decodes whole groups of four alphabet characters from `position`, as long as they come.
// Works on copies of the two positions, which the bytes written could otherwise alias.
void decodeGroups(const unsigned char* text, size_t size, size_t& position, char*& written) {
  size_t at = position;
  char* out = written;
  while (at + 4 <= size) {
    std::uint32_t bits =
        kFirst[text[at]] | kSecond[text[at + 1]] | kThird[text[at + 2]] | kFourth[text[at + 3]];
    if (bits & kOutside) break;
    out[0] = static_cast<char>(bits >> 16);
    out[1] = static_cast<char>(bits >> 8);
    out[2] = static_cast<char>(bits);
    out += 3;
    at += 4;
  }
  position = at;
  written = out;
}

// After the first "=": only more "=" (two at most in all) and white space may follow.
bool onlyPaddingFollows(const unsigned char* text, size_t size, size_t at, int pending) {
  int pads = 1;
  for (; at < size; ++at) {
    std::uint8_t kind = kTable[text[at]];
    if (kind == kPad)
      ++pads;
    else if (kind != kSpace)
      return false;
  }
  return pending >= 2 && pending + pads <= 4;
}
}  // namespace

namespace {
std::optional<std::string> decodeSerially(std::string_view base64) {
  const auto* text = reinterpret_cast<const unsigned char*>(base64.data());
  const size_t size = base64.size();
  std::string bytes(size / 4 * 3 + 3, '\0');
  char* out = bytes.data();
  std::uint32_t bits = 0;
  int pending = 0;
  size_t at = 0;
  while (at < size) {
    if (pending == 0) decodeGroups(text, size, at, out);
    if (at == size) break;
    std::uint8_t kind = kTable[text[at++]];
    if (kind < 64) {
      bits = bits << 6 | kind;
      if (++pending == 4) {
        *out++ = static_cast<char>(bits >> 16);
        *out++ = static_cast<char>(bits >> 8);
        *out++ = static_cast<char>(bits);
        bits = 0;
        pending = 0;
      }
    } else if (kind == kPad) {
      if (!onlyPaddingFollows(text, size, at, pending)) return std::nullopt;
      break;
    } else if (kind != kSpace) {
      return std::nullopt;
    }
  }
  if (pending == 1) return std::nullopt;
  if (pending >= 2) {
    bits <<= 6 * (4 - pending);
    *out++ = static_cast<char>(bits >> 16);
    if (pending == 3) *out++ = static_cast<char>(bits >> 8);
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  return bytes;
}

// Below this a text decodes faster than threads start.
constexpr size_t kBlockedFrom = 4 << 20;
constexpr size_t kMostBlocks = 4;

// A long text that is nothing but whole groups of alphabet characters, up to its last group,
// decodes in blocks side by side; the last group, with any padding, as any text ends. None
// when some block holds another character: the serial decoder then decides.
std::optional<std::string> decodeInBlocks(std::string_view base64) {
  const auto* text = reinterpret_cast<const unsigned char*>(base64.data());
  size_t body = (base64.size() - 1) / 4 * 4;
  size_t blocks = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostBlocks);
  size_t blockSize = (body / blocks + 3) / 4 * 4;
  // Room for the last group too, so that adding it moves nothing.
  std::string bytes(body / 4 * 3 + 3, '\0');
  std::atomic<bool> whole{true};
  auto decodeBlock = [&](size_t index) {
    size_t start = std::min(body, index * blockSize);
    size_t size = std::min(body, start + blockSize) - start;
    size_t at = 0;
    char* out = bytes.data() + start / 4 * 3;
    decodeGroups(text + start, size, at, out);
    if (at != size) whole = false;
  };
  std::vector<std::jthread> workers;
  for (size_t index = 1; index < blocks; ++index) workers.emplace_back(decodeBlock, index);
  decodeBlock(0);
  workers.clear();
  if (!whole) return std::nullopt;
  std::optional<std::string> last = decodeSerially(base64.substr(body));
  if (!last) return std::nullopt;
  bytes.replace(body / 4 * 3, std::string::npos, *last);
  return bytes;
}
}  // namespace

std::optional<std::string> decodeBase64(std::string_view base64) {
  if (base64.size() >= kBlockedFrom)
    if (std::optional<std::string> bytes = decodeInBlocks(base64)) return bytes;
  return decodeSerially(base64);
}

std::string encodeBase64(std::string_view bytes) {
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  char* out = text.data();
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3, out += 4) {
    std::uint32_t bits = std::uint32_t{in[at]} << 16 | std::uint32_t{in[at + 1]} << 8 | in[at + 2];
    out[0] = alphabet[bits >> 18];
    out[1] = alphabet[bits >> 12 & 63];
    out[2] = alphabet[bits >> 6 & 63];
    out[3] = alphabet[bits & 63];
  }
  if (size_t left = bytes.size() - at) {
    std::uint32_t bits = std::uint32_t{in[at]} << 16;
    if (left == 2) bits |= std::uint32_t{in[at + 1]} << 8;
    out[0] = alphabet[bits >> 18];
    out[1] = alphabet[bits >> 12 & 63];
    if (left == 2) out[2] = alphabet[bits >> 6 & 63];
  }
  return text;
}

}  // namespace tavrin::writer
