#include "import/manifest_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>

#include "pack/base64.h"

namespace varnel::import {
namespace {

std::string clip_text(const Samples& s) {
  std::vector<std::uint8_t> bytes;
  const std::vector<float> empty_clip{0.0f};
  const std::vector<float>& v = (s && !s->empty()) ? *s : empty_clip;
  bytes.reserve(v.size() * 2);
  for (float f : v) {
    const float scaled = std::isfinite(f) ? std::round(f * 32767.0f) : 0.0f;
    const auto i = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    const auto u = static_cast<std::uint16_t>(i);
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return pack::base64_encode(bytes.data(), bytes.size());
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string write_manifest(const ManifestInput& in) {
  // Sets share clips (a pack with few sounds repeats them): each is encoded once.
  std::map<const std::vector<float>*, std::string> encoded;
  const auto clip = [&](const Samples& s) -> const std::string& {
    auto it = encoded.find(s.get());
    if (it == encoded.end()) it = encoded.emplace(s.get(), clip_text(s)).first;
    return it->second;
  };
  std::string out;
  const auto set = [&](const SetSamples& s) {
    out += "{\"down\":\"" + clip(s.down) + "\",\"down_burst\":\"" + clip(s.down_burst) + "\",\"up\":\"" +
           clip(s.up) + "\",\"up_fast\":\"" + clip(s.up_fast) + "\"}";
  };
  out += "{\"format\":\"varnel-pack\",\"version\":1,\"name\":" + json_string(in.name);
  out += ",\"sample_rate\":" + std::to_string(in.sample_rate);
  out += ",\"rules\":{\"fast_tap_ms\":" + number(in.fast_tap_ms) + ",\"burst_ms\":" + number(in.burst_ms) + "}";
  if (!in.imported_from.empty()) out += ",\"imported_from\":" + json_string(in.imported_from);
  out += ",\"keys\":{\"groups\":" + std::to_string(in.groups) + ",\"variations\":" + std::to_string(in.variations);
  out += ",\"normal\":[";
  for (std::size_t i = 0; i < in.normal.size(); ++i) {
    if (i) out += ',';
    set(in.normal[i]);
  }
  out += "],\"large\":[";
  for (std::size_t i = 0; i < in.large.size(); ++i) {
    if (i) out += ',';
    set(in.large[i]);
  }
  out += "]},\"mouse\":{\"left_down\":\"" + clip(in.left_down) + "\",\"left_up\":\"" + clip(in.left_up) +
         "\",\"right_down\":\"" + clip(in.right_down) + "\",\"right_up\":\"" + clip(in.right_up) +
         "\",\"scroll\":\"" + clip(in.scroll) + "\"}}";
  return out;
}

}  // namespace varnel::import
