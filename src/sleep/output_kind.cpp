#include "sleep/output_kind.h"

#include <algorithm>
#include <cctype>

namespace varnel::sleep {

namespace {

bool contains(std::string text, std::string_view needle) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find(needle) != std::string::npos;
}

}  // namespace

bool someone_records(std::span<const RecordingStream> streams, std::span<const InputSource> sources,
                     long own_process_id) {
  for (const RecordingStream& s : streams) {
    if (s.corked) continue;
    if (s.process_id && *s.process_id == own_process_id) continue;
    const auto source = std::find_if(sources.begin(), sources.end(),
                                     [&](const InputSource& in) { return in.index == s.source; });
    if (source != sources.end() && source->is_monitor) continue;
    return true;
  }
  return false;
}

OutputKinds classify_output(const OutputDevice& d) {
  OutputKinds k;
  k.bluetooth = d.bus == "bluetooth" || d.name.starts_with("bluez_");
  const bool headphone_form = d.form_factor == "headphone" || d.form_factor == "headset" ||
                              d.form_factor == "hands-free";
  k.headphones = headphone_form || d.port_type == PortType::Headphones ||
                 d.port_type == PortType::Headset || contains(d.port_name, "headphone") ||
                 contains(d.port_name, "headset");
  if (!k.headphones) {
    k.speakers = d.form_factor == "speaker" || d.form_factor == "internal" ||
                 d.port_type == PortType::Speaker || d.port_type == PortType::LineOut ||
                 contains(d.port_name, "speaker") || contains(d.port_name, "lineout");
  }
  return k;
}

}  // namespace varnel::sleep
