#pragma once
// `varnel --import PATH... [--replace]`: imports each pack without opening a window, one
// line per pack (successes on standard output, failures on standard error), and exits 0
// only when every pack was imported.
#include <ostream>

#include "import/importer.h"
#include "main/cli.h"

namespace varnel::app {

// `base` carries the packs folder and limits; its replace flag is taken from the command
// line. Returns the process exit code: 0 all imported, 1 any failed, 2 nothing to import.
int run_import_command(const CommandLine& cli, import::ImportOptions base, std::ostream& out, std::ostream& err);

}  // namespace varnel::app
