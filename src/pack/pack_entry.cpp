#include "pack/pack_entry.h"

#include <simdjson.h>
#include <zstd.h>

#include <memory>

#include "common/diag.h"
#include "pack/catalogue.h"
#include "pack/embedded_load.h"
#include "pack/manifest.h"

namespace varnel::pack {

Result<std::string> decompress_manifest(std::span<const std::uint8_t> data) {
  const unsigned long long size = ZSTD_getFrameContentSize(data.data(), data.size());
  if (size == ZSTD_CONTENTSIZE_ERROR) return Error{"not a zstd frame"};
  std::string out;
  if (size != ZSTD_CONTENTSIZE_UNKNOWN) {
    out.resize(size);
    const std::size_t got = ZSTD_decompress(out.data(), out.size(), data.data(), data.size());
    if (ZSTD_isError(got)) return Error{ZSTD_getErrorName(got)};
    out.resize(got);
    return out;
  }
  // A frame written without its size: stream it.
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  std::size_t ret = 1;
  while (in.pos < in.size) {
    const std::size_t old = out.size();
    out.resize(old + ZSTD_DStreamOutSize());
    ZSTD_outBuffer o{out.data() + old, ZSTD_DStreamOutSize(), 0};
    ret = ZSTD_decompressStream(ctx, &o, &in);
    out.resize(old + o.pos);
    if (ZSTD_isError(ret)) break;
    if (ret != 0 && in.pos == in.size && o.pos == 0) break;
  }
  ZSTD_freeDCtx(ctx);
  if (ZSTD_isError(ret)) return Error{ZSTD_getErrorName(ret)};
  if (ret != 0) return Error{"truncated zstd frame"};
  return out;
}

Result<SoundPack> load_embedded(std::span<const std::uint8_t> data) {
  const unsigned long long size = ZSTD_getFrameContentSize(data.data(), data.size());
  std::string_view text;
  std::string streamed;
  // Loading threads keep their text buffer and decompression context between packs: the
  // manifest is a few megabytes and is gone once its clips are decoded.
  thread_local std::string buffer;
  if (size != ZSTD_CONTENTSIZE_ERROR && size != ZSTD_CONTENTSIZE_UNKNOWN) {
    thread_local std::unique_ptr<ZSTD_DCtx, std::size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (buffer.size() < size) buffer.resize(size);
    const std::size_t got = ZSTD_decompressDCtx(ctx.get(), buffer.data(), size, data.data(), data.size());
    if (ZSTD_isError(got)) return Error{ZSTD_getErrorName(got)};
    text = std::string_view(buffer.data(), got);
  } else {
    auto whole = decompress_manifest(data);
    if (!whole) return Error{whole.error()};
    streamed = std::move(whole).value();
    text = streamed;
  }
  if (!simdjson::validate_utf8(text.data(), text.size())) return Error{"manifest is not valid UTF-8"};
  return parse_pack(text);
}

SharedPack PackEntry::load() const {
  if (const auto* decoded = std::get_if<SharedPack>(&content)) return *decoded;
  const auto& embedded = std::get<Embedded>(content);
  auto pack = load_embedded(embedded.data);
  if (!pack) fatal("built-in pack " + embedded.id + " does not load: " + pack.error());
  return std::make_shared<const SoundPack>(std::move(pack).value());
}

BuiltinPackList builtin_pack_list() {
  BuiltinPackList list;
  for (const BuiltinInfo& info : builtin_packs()) {
    list.sources.push_back(PackSource{std::string(info.id)});
    list.entries.push_back(PackEntry{std::string(info.name),
                                     PackEntry::Embedded{std::string(info.id), info.data},
                                     info.kick_tier});
  }
  return list;
}

}  // namespace varnel::pack
