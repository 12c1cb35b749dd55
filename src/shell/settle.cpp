#include "shell/settle.h"

#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

namespace varnel::shell {

namespace {

// 64-bit FNV-1a over whole words: a frame holds some hundred kilobytes of vertices, and
// this runs once per drawn frame only.
struct Hasher {
  std::uint64_t h = 0xcbf29ce484222325ull;

  void word(std::uint64_t w) {
    h ^= w;
    h *= 0x100000001b3ull;
  }
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    std::uint64_t tail = 0;
    if (n > i) std::memcpy(&tail, p + i, n - i);
    word(tail ^ (static_cast<std::uint64_t>(n) << 56));
  }
  void real(float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    word(bits);
  }
};

}  // namespace

std::uint64_t frame_look(const ImDrawData& draw) {
  Hasher hash;
  hash.word(static_cast<std::uint64_t>(draw.CmdListsCount));
  for (int i = 0; i < draw.CmdListsCount; ++i) {
    const ImDrawList& list = *draw.CmdLists[i];
    hash.bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    hash.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      hash.real(cmd.ClipRect.x);
      hash.real(cmd.ClipRect.y);
      hash.real(cmd.ClipRect.z);
      hash.real(cmd.ClipRect.w);
      hash.word(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      hash.word(cmd.VtxOffset);
      hash.word(cmd.IdxOffset);
      hash.word(cmd.ElemCount);
    }
  }
  // A keyboard move or an activation is carried out over the next frame or two before it
  // shows, so the toolkit's own state counts as part of the look.
  if (const ImGuiContext* g = ImGui::GetCurrentContext()) {
    hash.word(g->HoveredId);
    hash.word(g->ActiveId);
    hash.word(g->NavId);
    hash.word(g->NavActivateId);
    hash.word(reinterpret_cast<std::uintptr_t>(g->NavWindow));
    hash.word((g->NavMoveSubmitted ? 1u : 0u) | (g->NavInitRequest ? 2u : 0u) |
              (g->NavDisableHighlight ? 4u : 0u));
    hash.word(static_cast<std::uint64_t>(g->MouseCursor) & 0xffu);
  }
  return hash.h;
}

}  // namespace varnel::shell
