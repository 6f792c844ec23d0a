// Prints the maker identity that the build embedded beside an installer's payload, one value a
// line: the maker's folder name, then the library pattern.

#include "payload/MakerIdentity.h"

#include <iostream>

int main()
{
    auto identity = getEmbeddedMakerIdentity();
    std::cout << identity.makerName.toStdString() << "\n" << identity.libraryPattern.toStdString() << "\n";
    return 0;
}
