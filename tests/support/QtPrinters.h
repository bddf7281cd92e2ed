// How the test framework shows Qt's strings when a check fails: as their text (in UTF-8), not as
// the bytes of the object. Found by argument-dependent lookup wherever this header is included.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
