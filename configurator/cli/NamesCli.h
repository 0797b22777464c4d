#pragma once
#include "CliMode.h"

// "--names": the address-claim table of a capture file as CSV.
namespace NamesCli {

extern const Cli::Mode kNames;

} // namespace NamesCli
