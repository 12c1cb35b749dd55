#pragma once
// The application's one identity on the desktop. The same reverse-DNS id names the desktop
// entry, the icon, the AppStream component, the well-known D-Bus name and the status item,
// so that docks, software centres and trays can tell which window and icon belong together.
#include <string_view>

namespace varnel::desktop {

inline constexpr std::string_view kAppId = "app.varnel.Varnel";
// The D-Bus object path of the running application: the id with dots as slashes.
inline constexpr std::string_view kAppObjectPath = "/app/varnel/Varnel";

}  // namespace varnel::desktop
