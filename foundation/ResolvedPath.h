#pragma once

#include <QString>

// The absolute path Path as the file system sees it: "." and ".." taken out, the symbolic links of its existing
// part resolved, the part that does not exist yet as written. Two spellings of one place (through a linked
// folder, or with "./" inside) give the same result. A path that is not an absolute file-system path comes back
// cleaned but otherwise unchanged.
QString ResolvedPath(const QString& Path);
