#pragma once
#include "CliMode.h"

// "--request": one Request on a CAN interface, its answers as CSV.
namespace RequestCli {

extern const Cli::Mode kRequest;

} // namespace RequestCli
