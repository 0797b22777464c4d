#pragma once
#include "CliMode.h"

// The modes on a configuration image (a bank.bin, or one read from a device):
//   --explain-image <image-file>
//   --compare-image <project-folder> <image-file>
//   --recover <image-file> <new-project-folder>
namespace ImageCli {

extern const Cli::Mode kExplainImage;
extern const Cli::Mode kCompareImage;
extern const Cli::Mode kRecover;

} // namespace ImageCli
