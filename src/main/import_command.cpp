#include "main/import_command.h"

namespace varnel::app {

int run_import_command(const CommandLine& cli, import::ImportOptions base, std::ostream& out, std::ostream& err) {
  if (cli.import_paths.empty()) {
    err << "varnel: --import needs the path of at least one pack (a folder, a .zip or a pack .json)\n";
    return 2;
  }
  base.replace = cli.replace;
  int failures = 0;
  // One pack's failure never stops the others.
  for (const auto& path : cli.import_paths) {
    const import::ImportOutcome o = import::import_pack(path, base);
    if (o.status == import::ImportStatus::Imported || o.status == import::ImportStatus::Replaced) {
      out << import::describe(o) << "\n";
      for (const auto& w : o.warnings) err << "varnel: " << o.label << ": note: " << w << "\n";
      continue;
    }
    ++failures;
    err << "varnel: " << o.error;
    if (o.status == import::ImportStatus::AlreadyImported) err << " (add --replace to replace it)";
    err << "\n";
  }
  out.flush();
  return failures == 0 ? 0 : 1;
}

}  // namespace varnel::app
