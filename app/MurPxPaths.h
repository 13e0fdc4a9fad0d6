// File names are bytes. Where a path lives in a QString, the bytes that are
// not UTF-8 are kept as the code points U+DC80..U+DCFF, one per byte, so a
// name taken from the command line or a folder reaches the file system
// unchanged (a plain QString conversion would put U+FFFD in their place and
// write or remove another file). Every conversion of a path between QString
// and the bytes the tasks and the platform use goes through these two.
#pragma once

#include <QString>
#include <string>
#include <string_view>

/// The bytes of a path as a QString: UTF-8 decoded, every other byte kept.
QString PathFromBytes(std::string_view bytes);
/// The bytes PathFromBytes was given; other text is encoded as UTF-8.
std::string PathToBytes(const QString& path);
/// True when a file (of any kind) exists at path.
bool PathExists(const QString& path);
