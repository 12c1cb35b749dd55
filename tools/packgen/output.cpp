#include "output.h"

#include <zstd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "pack/base64.h"

namespace varnel::packgen {
namespace {

std::string clip_text(const Buffer& b) {
  const auto pcm = to_pcm(b);
  std::vector<std::uint8_t> bytes(pcm.size() * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const auto u = static_cast<std::uint16_t>(pcm[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  // Appended piece by piece: `"\"" + std::string&&` trips a false -Wrestrict in GCC 12 at -O3.
  const std::string encoded = pack::base64_encode(bytes.data(), bytes.size());
  std::string out;
  out.reserve(encoded.size() + 2);
  out += '"';
  out += encoded;
  out += '"';
  return out;
}

std::string set_json(const SynthSet& s) {
  return "{\"down\":" + clip_text(s.clips[0]) + ",\"down_burst\":" + clip_text(s.clips[1]) +
         ",\"up\":" + clip_text(s.clips[2]) + ",\"up_fast\":" + clip_text(s.clips[3]) + "}";
}

std::string sets_json(const std::vector<SynthSet>& sets) {
  std::string out = "[";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i) out += ",";
    out += set_json(sets[i]);
  }
  return out + "]";
}

pack::Clip to_clip(const Buffer& b) {
  const auto pcm = to_pcm(b);
  auto v = std::make_shared<std::vector<float>>(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) (*v)[i] = static_cast<float>(pcm[i]) / 32767.0f;
  return v;
}

}  // namespace

std::string manifest_json(std::string_view name, const SynthPack& p) {
  // Keys in ascending order at every level, no whitespace.
  std::string out;
  out.reserve(3 << 20);
  out += "{\"format\":\"varnel-pack\",\"keys\":{\"groups\":" + std::to_string(kGroups);
  out += ",\"large\":" + sets_json(p.large);
  out += ",\"normal\":" + sets_json(p.normal);
  out += ",\"variations\":" + std::to_string(kVariations) + "}";
  out += ",\"mouse\":{\"left_down\":" + clip_text(p.mouse[0]) + ",\"left_up\":" + clip_text(p.mouse[1]) +
         ",\"right_down\":" + clip_text(p.mouse[2]) + ",\"right_up\":" + clip_text(p.mouse[3]) +
         ",\"scroll\":" + clip_text(p.mouse[4]) + "}";
  out += ",\"name\":\"" + std::string(name) + "\"";
  out += ",\"rules\":{\"burst_ms\":110,\"fast_tap_ms\":60}";
  out += ",\"sample_rate\":48000,\"version\":1}";
  return out;
}

std::vector<std::uint8_t> compress(const std::string& text, int level) {
  std::vector<std::uint8_t> out(ZSTD_compressBound(text.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level);
  if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

pack::SoundPack decoded(std::string_view name, const SynthPack& p) {
  pack::SoundPack out;
  out.name = std::string(name);
  auto set = [](const SynthSet& s) {
    return pack::ClipSet{to_clip(s.clips[0]), to_clip(s.clips[1]), to_clip(s.clips[2]), to_clip(s.clips[3])};
  };
  for (const auto& s : p.normal) out.normal.push_back(set(s));
  for (const auto& s : p.large) out.large.push_back(set(s));
  out.mouse = {to_clip(p.mouse[0]), to_clip(p.mouse[1]), to_clip(p.mouse[2]), to_clip(p.mouse[3]), to_clip(p.mouse[4])};
  out.groups = kGroups;
  out.variations = kVariations;
  out.sample_rate = 48000;
  out.fast_tap_ms = 60;
  out.burst_ms = 110;
  return out;
}

std::string embed_assembly(std::span<const std::filesystem::path> files, std::span<const std::uint64_t> hashes) {
  std::string s =
      "/* Built-in pack manifests, written by packgen. The hashes make the text change whenever\n"
      "   the embedded bytes do, so no cache can hand back a stale object. */\n"
      "#if defined(__APPLE__)\n"
      "#define SYM(x) _##x\n"
      "  .section __TEXT,__const\n"
      "#else\n"
      "#define SYM(x) x\n"
      "  .section .rodata.varnel_packs,\"a\"\n"
      "#endif\n"
      "  .p2align 4\n"
      "  .globl SYM(varnel_pack_offsets)\n"
      "SYM(varnel_pack_offsets):\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    s += "  .quad varnel_pack_" + std::to_string(i) + "_begin - SYM(varnel_pack_blob), varnel_pack_" +
         std::to_string(i) + "_end - SYM(varnel_pack_blob)\n";
  s += "  .globl SYM(varnel_pack_blob)\nSYM(varnel_pack_blob):\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    char hash[32];
    std::snprintf(hash, sizeof hash, "0x%016llx", static_cast<unsigned long long>(hashes[i]));
    s += "  .set varnel_pack_" + std::to_string(i) + "_hash, " + hash + "\n";
    s += "varnel_pack_" + std::to_string(i) + "_begin:\n  .incbin \"" + files[i].string() + "\"\n";
    s += "varnel_pack_" + std::to_string(i) + "_end:\n";
  }
  s += "#if !defined(__APPLE__)\n  .section .note.GNU-stack,\"\",@progbits\n#endif\n";
  return s;
}

void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm, std::uint32_t rate) {
  std::ofstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  auto u32 = [&](std::uint32_t v) {
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.write(b, 4);
  };
  auto u16 = [&](std::uint16_t v) {
    const char b[2] = {char(v), char(v >> 8)};
    f.write(b, 2);
  };
  const auto data = static_cast<std::uint32_t>(pcm.size() * 2);
  f.write("RIFF", 4), u32(36 + data), f.write("WAVE", 4);
  f.write("fmt ", 4), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  f.write("data", 4), u32(data);
  for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));
}

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

}  // namespace varnel::packgen
