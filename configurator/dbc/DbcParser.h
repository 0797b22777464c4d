#pragma once
#include "DbcFile.h"

namespace Dbc::detail {

class Source;

// Reads every statement of the source into *file and resolves what the
// attributes say (DbcResolve.h). Throws Failure at the first statement that
// cannot be read, NotUtf8 when a piece of a file taken as UTF-8 is not.
// expectedMessages sizes the message list at once.
void readStatements(Source &source, File *file, qsizetype expectedMessages);

} // namespace Dbc::detail
