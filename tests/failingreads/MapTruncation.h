#pragma once

#include <QString>

namespace sorvela::test {

// A file that vanishes under a library that reads it through a mapping, as a card pulled
// during a read does: this test program wraps mmap(), and once armed, the next mapping
// of the armed file cuts the file to 0 bytes right after it is made, so every page of
// the mapping is then unreadable.
namespace MapTruncation {

void arm(const QString& path);
// Whether the armed file was mapped and cut since arm(); disarms.
bool happened();

}  // namespace MapTruncation

}  // namespace sorvela::test
