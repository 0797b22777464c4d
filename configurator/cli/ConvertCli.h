#pragma once
#include "CliMode.h"

// "--convert <input-capture> <output-file> [options]": the frames of a
// capture that pass the filters, written in another format.
namespace ConvertCli {

extern const Cli::Mode kConvert;

} // namespace ConvertCli
